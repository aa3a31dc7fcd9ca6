#include "linux/saver_options.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <utility>

#include "base/settings_table.h"
#include "base/types.h"

namespace saver {
namespace {

using plumbing::Value;
using plumbing::ValueKind;
using plumbing::ValueRule;

// A whole number from low to high.
constexpr ValueRule Integer(long long low, long long high) {
  return {ValueKind::integer, low, high};
}

// At most a year, so that the frame count of the audio file cannot overflow.
constexpr ValueRule kSeconds = {ValueKind::seconds, 0, 366LL * 86400 * 1000};

// A face option that takes its value as it is: a file's name.
template <std::optional<std::string> SaverOptions::*field>
void SetText(SaverOptions& options, const Value& value) {
  options.*field = value.text;
}

const SaverSettings kDefaults;

// Sets the row's field from a value its rule has read and kept in the
// setting's range.
bool ApplySetting(const SettingRow& row, SaverSettings& s, const Value& value) {
  switch (row.kind) {
    case SettingKind::integer:
      s.*row.number = static_cast<int>(value.number);
      return true;
    case SettingKind::complex:
      s.*row.constant = {value.re, value.im};
      return true;
    default:
      CopySetting(row, kDefaults, s);
      return false;
  }
}

// The rule an option of the setting reads its value by.
ValueRule SettingRule(const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::integer:
      return Integer(row.minimum, row.maximum);
    case SettingKind::complex:
      return {ValueKind::complex};
    default:
      return {};
  }
}

// The help's texts outlive the table's rows, which point at them.
const char* Kept(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text)).c_str();
}

// The settings' options, from the settings table in its option order: a
// value option for each number or constant, and for a flag one option that
// sets it, one that clears it and the second name of the latter.
std::vector<OptionRow> SettingOptions() {
  std::vector<const SettingRow*> offered;
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    if (SettingRows()[k].faces.option != nullptr) offered.push_back(&SettingRows()[k]);
  }
  std::stable_sort(offered.begin(), offered.end(), [](const SettingRow* a, const SettingRow* b) {
    return a->faces.optionPlace < b->faces.optionPlace;
  });
  std::vector<OptionRow> rows;
  for (const SettingRow* setting : offered) {
    const SettingFaces& f = setting->faces;
    if (setting->kind != SettingKind::flag) {
      rows.push_back(
          {f.option, f.optionValue, Kept(FaceText(*setting, f.meaning)), SettingRule(*setting),
           [setting](SaverSettings& s, const Value& v) { return ApplySetting(*setting, s, v); }});
      continue;
    }
    const auto set = [setting](bool value) {
      return [setting, value](SaverSettings& s, const Value&) {
        s.*setting->flag = value;
        return true;
      };
    };
    rows.push_back({f.option, "", Kept(FaceText(*setting, f.meaning)), {}, set(true)});
    if (f.falseOption == nullptr) continue;
    rows.push_back({f.falseOption, "", Kept(FaceText(*setting, f.falseMeaning)), {}, set(false)});
    if (f.falseAlias != nullptr) {
      rows.push_back(
          {f.falseAlias, "", Kept(std::string("the same as -") + f.falseOption), {}, set(false)});
    }
  }
  return rows;
}

const std::vector<OptionRow> kFaceRows = {
    // The face's own options: XScreenSaver's with one dash, the others with two.
    {"root",
     "",
     "draw into the root window (XScreenSaver)",
     {},
     nullptr,
     [](SaverOptions& o, const Value&) { o.root = true; }},
    {"window-id",
     "ID",
     "draw into the X window ID, decimal or 0x hex (XScreenSaver)",
     {ValueKind::windowId},
     nullptr,
     [](SaverOptions& o, const Value& v) { o.windowId = v.id; },
     "a window id, decimal or 0x hex"},
    {"window",
     "",
     "a resizable window instead of the full screen",
     {},
     nullptr,
     [](SaverOptions& o, const Value&) { o.window = true; },
     nullptr,
     true},
    {"ini",
     "FILE",
     "the settings file (default $XDG_CONFIG_HOME/quorvane/qvrn.ini)",
     {ValueKind::text},
     nullptr,
     SetText<&SaverOptions::ini>,
     nullptr,
     true},
    {"palettes",
     "FILE",
     "the palette file (default the installed palettes.bin)",
     {ValueKind::text},
     nullptr,
     SetText<&SaverOptions::palettes>,
     nullptr,
     true},
    {"soundfont",
     "FILE",
     "the General MIDI soundfont",
     {ValueKind::text},
     nullptr,
     SetText<&SaverOptions::soundfont>,
     nullptr,
     true},
    // As the tool refuses one output named twice: one of them would be dropped.
    {"audio-file",
     "OUT.wav",
     "write the music to a WAV file instead of playing it",
     {ValueKind::output},
     nullptr,
     SetText<&SaverOptions::audioFile>,
     nullptr,
     true},
    {"seconds", "N", "end after N seconds", kSeconds, nullptr,
     [](SaverOptions& o, const Value& v) { o.seconds = static_cast<double>(v.number) / 1000; },
     "a number of seconds above 0, at most a year", true},
    {"fps",
     "",
     "show the frame rate over the picture",
     {},
     nullptr,
     [](SaverOptions& o, const Value&) { o.fps = true; }},
    {"help",
     "",
     "this text",
     {},
     nullptr,
     [](SaverOptions& o, const Value&) { o.help = true; },
     nullptr,
     true,
     "h"},
};

// Every option: the settings' first, then the face's own.
const std::vector<OptionRow>& Table() {
  static const std::vector<OptionRow> table = [] {
    std::vector<OptionRow> rows = SettingOptions();
    rows.insert(rows.end(), kFaceRows.begin(), kFaceRows.end());
    return rows;
  }();
  return table;
}

// The walker's table: each row's names and the rule of its value.
std::vector<plumbing::OptionForm> Forms() {
  std::vector<plumbing::OptionForm> forms;
  for (const OptionRow& row : Table()) forms.push_back({row.name, row.alias, row.rule});
  return forms;
}

// The walker's first fault in the saver's words, in one line.
std::string Refusal(const plumbing::ArgumentFault& fault) {
  using plumbing::ArgumentFault;
  if (fault.kind == ArgumentFault::unexpectedArgument) {
    return "unexpected argument '" + fault.argument + "'";
  }
  if (fault.kind == ArgumentFault::unknownOption) return "unknown option '" + fault.argument + "'";
  const OptionRow& row = Table()[fault.row];
  const std::string option = "option '" + fault.option + "'";
  const std::string needs = option + " needs a value " + row.value;
  switch (fault.kind) {
    case ArgumentFault::valueNotTaken:
      return option + " takes no value";
    case ArgumentFault::missingValue:
      return needs;
    case ArgumentFault::optionAsValue:
      return needs + ", not the option '" + fault.value + "'";
    case ArgumentFault::emptyValue:
      return needs + ", not an empty text";
    case ArgumentFault::givenTwice:
      return option + " is given twice";
    default:
      return option + ": bad value '" + fault.value + "' (wanted " +
             (row.wanted != nullptr ? row.wanted : row.meaning) + ")";
  }
}

}  // namespace

const std::vector<OptionRow>& OptionTable() { return Table(); }

std::string HelpText() {
  std::string text =
      "Usage: quorvane-saver [OPTION]...\n"
      "The Quorvane fractal screen saver: full screen until a key, a button or a move\n"
      "of the mouse, unless an option below picks another window. Options override\n"
      "the settings file; one or two dashes both work, and a value may follow '='\n"
      "(-speed=5).\n\n";
  for (const OptionRow& row : Table()) {
    std::string left = (row.twoDashes ? "--" : "-") + std::string(row.name);
    if (row.alias != nullptr) left = std::string("-") + row.alias + ", " + left;
    left = "  " + left;
    if (*row.value != '\0') left += std::string(" ") + row.value;
    if (left.size() < 23) left.resize(23, ' ');
    text += left + " " + row.meaning + "\n";
  }
  text +=
      "\nXSCREENSAVER_WINDOW in the environment works as -window-id.\n"
      "An unknown option prints this usage; a bad value, a missing one or an option\n"
      "name where a value belongs is refused in one line. Either way nothing runs.\n"
      "\nExit status: 0 when the run ends (input, a signal, the window closing,\n"
      "--seconds); 1 when the command line is refused, the display cannot be\n"
      "opened or the audio file cannot be written.\n";
  return text;
}

std::optional<std::uint64_t> ParseWindowId(const std::string& text) {
  Value value;
  value.text = text;
  if (plumbing::ReadValue({ValueKind::windowId}, value) != plumbing::ValueFault::none) {
    return std::nullopt;
  }
  return value.id;
}

SaverOptions ParseOptions(const std::vector<std::string>& arguments, const char* xscreensaverWindow,
                          std::vector<std::string>& errors) {
  SaverOptions options;
  // The first fault refuses the whole command line.
  const auto refuse = [&](const std::string& line, bool usage = false) {
    errors.push_back(line);
    options.usage = usage;
    return options;
  };
  plumbing::ArgumentList list(arguments);
  const plumbing::ArgumentFault fault = plumbing::WalkArguments(
      Forms(), plumbing::NameForm::dashes, list, [&](std::size_t index, const Value& value) {
        const OptionRow& row = Table()[index];
        if (row.apply != nullptr) {
          options.overrides.push_back({&row, value});
        } else {
          row.take(options, value);
        }
      });
  if (fault.kind != plumbing::ArgumentFault::none) {
    const bool usage = fault.kind == plumbing::ArgumentFault::unexpectedArgument ||
                       fault.kind == plumbing::ArgumentFault::unknownOption;
    return refuse(Refusal(fault), usage);
  }
  // XScreenSaver gives its hacks "-root" and its own window in the variable,
  // which covers the real root: there "-root" means that window. Only
  // -window-id and --window name another.
  if (!options.windowId && !options.window && xscreensaverWindow != nullptr &&
      *xscreensaverWindow != '\0') {
    options.windowId = ParseWindowId(xscreensaverWindow);
    if (!options.windowId) {
      return refuse(std::string("XSCREENSAVER_WINDOW: '") + xscreensaverWindow +
                    "' is not a window id");
    }
  }
  if (options.root || options.windowId) {
    options.surface = Surface::foreignWindow;
  } else if (options.window) {
    options.surface = Surface::window;
  }
  return options;
}

void ApplyOverrides(const SaverOptions& options, SaverSettings& settings,
                    std::vector<std::string>& errors) {
  for (const SettingOverride& override : options.overrides) {
    if (!override.row->apply(settings, override.value)) {
      errors.push_back(std::string("-") + override.row->name + ": bad value '" +
                       override.value.text + "' (wanted " + override.row->meaning +
                       "); using the default");
    }
  }
}

}  // namespace saver

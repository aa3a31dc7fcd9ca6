#include "linux/saver_options.h"

#include <climits>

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

// A setting option's integer, which its rule has kept in the setting's range.
template <int SaverSettings::*field>
bool SetInt(SaverSettings& settings, const Value& value) {
  settings.*field = static_cast<int>(value.number);
  return true;
}

const std::vector<OptionRow> kTable = {
    {"constant",
     "RE+IMi",
     "the Julia constant c, e.g. -0.8+0.156i",
     {ValueKind::complex},
     [](SaverSettings& s, const Value& v) {
       s.juliaConstant = {v.re, v.im};
       return true;
     }},
    {"algorithm", "N", "the colouring algorithm, 0..6", Integer(0, kAlgorithmCount - 1),
     SetInt<&SaverSettings::coloringAlgorithm>},
    {"palette", "N", "the palette of the palette file, 0 and up", Integer(0, INT_MAX),
     SetInt<&SaverSettings::paletteIndex>},
    {"speed", "N", "the cycling speed, 1..20: a step every 210 - 10 x N ms",
     Integer(kRedrawSpeedMin, kRedrawSpeedMax), SetInt<&SaverSettings::redrawSpeed>},
    {"forward",
     "",
     "cycle the colours forward",
     {},
     [](SaverSettings& s, const Value&) { return s.cycleForward = true; }},
    {"backward",
     "",
     "cycle the colours backward",
     {},
     [](SaverSettings& s, const Value&) { return !(s.cycleForward = false); }},
    {"mute", "", "no music", {}, [](SaverSettings& s, const Value&) { return s.mute = true; }},
    {"no-mute",
     "",
     "play the music",
     {},
     [](SaverSettings& s, const Value&) { return !(s.mute = false); }},
    {"sound",
     "",
     "the same as -no-mute",
     {},
     [](SaverSettings& s, const Value&) { return !(s.mute = false); }},
    {"instrument", "N", "the General MIDI program of the music, 0..127", Integer(0, 127),
     SetInt<&SaverSettings::instrument>},
    {"tempo", "N", "one music tick every N ms, 130..400", Integer(kMasterTempoMin, kMasterTempoMax),
     SetInt<&SaverSettings::masterTempo>},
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

// The walker's table: each row's names and the rule of its value.
std::vector<plumbing::OptionForm> Forms() {
  std::vector<plumbing::OptionForm> forms;
  for (const OptionRow& row : kTable) forms.push_back({row.name, row.alias, row.rule});
  return forms;
}

// The walker's first fault in the saver's words, in one line.
std::string Refusal(const plumbing::ArgumentFault& fault) {
  using plumbing::ArgumentFault;
  if (fault.kind == ArgumentFault::unexpectedArgument) {
    return "unexpected argument '" + fault.argument + "'";
  }
  if (fault.kind == ArgumentFault::unknownOption) return "unknown option '" + fault.argument + "'";
  const OptionRow& row = kTable[fault.row];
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

const std::vector<OptionRow>& OptionTable() { return kTable; }

std::string HelpText() {
  std::string text =
      "Usage: quorvane-saver [OPTION]...\n"
      "The Quorvane fractal screen saver: full screen until a key, a button or a move\n"
      "of the mouse, unless an option below picks another window. Options override\n"
      "the settings file; one or two dashes both work, and a value may follow '='\n"
      "(-speed=5).\n\n";
  for (const OptionRow& row : kTable) {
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
        const OptionRow& row = kTable[index];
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

#include "linux/saver_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <utility>

#include "base/settings_table.h"
#include "base/types.h"

namespace saver {
namespace {

// A whole decimal number in [low, high], nothing else around it.
bool ParseInt(const std::string& text, long low, long high, int& out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  out = static_cast<int>(value);
  return true;
}

// RE+IMi or RE-IMi with finite parts, as the "Julia Constant" text is written.
bool ParseConstant(const std::string& text, JuliaConstant& c) {
  const char* start = text.c_str();
  char* end = nullptr;
  const double re = std::strtod(start, &end);
  if (end == start || (*end != '+' && *end != '-')) return false;
  const char* imStart = end;
  const double im = std::strtod(imStart, &end);
  if (end == imStart || *end != 'i' || end[1] != '\0') return false;
  if (!std::isfinite(re) || !std::isfinite(im)) return false;
  c = {re, im};
  return true;
}

// A face option that takes its value as it is: a file's name.
template <std::optional<std::string> SaverOptions::*field>
bool SetText(SaverOptions& options, const std::string& value) {
  options.*field = value;
  return true;
}

const SaverSettings kDefaults;

// A positive, finite number of seconds written as a plain decimal.
std::optional<double> ParseSeconds(const std::string& text);

// Sets the row's field from an option's value; a value it does not take
// leaves the default.
bool ApplySetting(const SettingRow& row, SaverSettings& s, const std::string& value) {
  bool taken = false;
  switch (row.kind) {
    case SettingKind::integer:
      taken = ParseInt(value, row.minimum, row.maximum, s.*row.number);
      break;
    case SettingKind::complex:
      taken = ParseConstant(value, s.*row.constant);
      break;
    default:
      break;
  }
  if (!taken) CopySetting(row, kDefaults, s);
  return taken;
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
      rows.push_back({f.option, f.optionValue, Kept(FaceText(*setting, f.meaning)),
                      [setting](SaverSettings& s, const std::string& v) {
                        return ApplySetting(*setting, s, v);
                      }});
      continue;
    }
    const auto set = [setting](bool value) {
      return [setting, value](SaverSettings& s, const std::string&) {
        s.*setting->flag = value;
        return true;
      };
    };
    rows.push_back({f.option, "", Kept(FaceText(*setting, f.meaning)), set(true)});
    if (f.falseOption == nullptr) continue;
    rows.push_back({f.falseOption, "", Kept(FaceText(*setting, f.falseMeaning)), set(false)});
    if (f.falseAlias != nullptr) {
      rows.push_back(
          {f.falseAlias, "", Kept(std::string("the same as -") + f.falseOption), set(false)});
    }
  }
  return rows;
}

// The face's own options: XScreenSaver's with one dash, the others with two.
const std::vector<OptionRow> kFaceRows = {
    {"root", "", "draw into the root window (XScreenSaver)", nullptr,
     [](SaverOptions& o, const std::string&) { return o.root = true; }},
    {"window-id", "ID", "draw into the X window ID, decimal or 0x hex (XScreenSaver)", nullptr,
     [](SaverOptions& o, const std::string& v) {
       return (o.windowId = ParseWindowId(v)).has_value();
     },
     "a window id, decimal or 0x hex"},
    {"window", "", "a resizable window instead of the full screen", nullptr,
     [](SaverOptions& o, const std::string&) { return o.window = true; }, nullptr, true},
    {"ini", "FILE", "the settings file (default $XDG_CONFIG_HOME/quorvane/qvrn.ini)", nullptr,
     SetText<&SaverOptions::ini>, nullptr, true},
    {"palettes", "FILE", "the palette file (default the installed palettes.bin)", nullptr,
     SetText<&SaverOptions::palettes>, nullptr, true},
    {"soundfont", "FILE", "the General MIDI soundfont", nullptr, SetText<&SaverOptions::soundfont>,
     nullptr, true},
    // As the tool refuses one output named twice: one of them would be dropped.
    {"audio-file", "OUT.wav", "write the music to a WAV file instead of playing it", nullptr,
     SetText<&SaverOptions::audioFile>, nullptr, true, nullptr, true},
    {"seconds", "N", "end after N seconds", nullptr,
     [](SaverOptions& o, const std::string& v) {
       return (o.seconds = ParseSeconds(v)).has_value();
     },
     "a number of seconds above 0, at most a year", true},
    {"fps", "", "show the frame rate over the picture", nullptr,
     [](SaverOptions& o, const std::string&) { return o.fps = true; }},
    {"help", "", "this text", nullptr,
     [](SaverOptions& o, const std::string&) { return o.help = true; }, nullptr, true, "h"},
};

const std::vector<OptionRow>& Table() {
  static const std::vector<OptionRow> table = [] {
    std::vector<OptionRow> rows = SettingOptions();
    rows.insert(rows.end(), kFaceRows.begin(), kFaceRows.end());
    return rows;
  }();
  return table;
}

const OptionRow* FindRow(const std::string& name) {
  for (const OptionRow& row : Table()) {
    if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
  }
  return nullptr;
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
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits[0] == '-' || digits[0] == '+' || digits[0] == ' ') {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0) return std::nullopt;
  return value;
}

namespace {

// The name of an argument that is an option (one or two dashes, an optional
// "=value" cut off), or empty.
std::string OptionName(const std::string& argument) {
  std::string name;
  if (argument.rfind("--", 0) == 0) {
    name = argument.substr(2);
  } else if (argument.rfind("-", 0) == 0) {
    name = argument.substr(1);
  } else {
    return {};
  }
  return name.substr(0, name.find('='));
}

bool IsOptionName(const std::string& argument) {
  const std::string name = OptionName(argument);
  return !name.empty() && FindRow(name) != nullptr;
}

std::optional<double> ParseSeconds(const std::string& text) {
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // At most a year, so that the frame count of the audio file cannot overflow.
  if (*end != '\0' || !(seconds > 0) || seconds > 366 * 86400.0) return std::nullopt;
  return seconds;
}

}  // namespace

SaverOptions ParseOptions(const std::vector<std::string>& arguments, const char* xscreensaverWindow,
                          std::vector<std::string>& errors) {
  SaverOptions options;
  std::vector<const OptionRow*> given;
  // The first fault refuses the whole command line.
  const auto refuse = [&](const std::string& line, bool usage = false) {
    errors.push_back(line);
    options.usage = usage;
    return options;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const std::string name = OptionName(argument);
    if (name.empty()) return refuse("unexpected argument '" + argument + "'", true);
    const OptionRow* row = FindRow(name);
    if (row == nullptr) return refuse("unknown option '" + argument + "'", true);
    const std::size_t equals = argument.find('=');
    const std::string shown = argument.substr(0, equals);
    std::string value;
    if (*row->value == '\0') {
      if (equals != std::string::npos) return refuse("option '" + shown + "' takes no value");
    } else {
      if (equals != std::string::npos) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
        if (IsOptionName(value)) {
          return refuse("option '" + shown + "' needs a value " + row->value +
                        ", not the option '" + value + "'");
        }
      } else {
        return refuse("option '" + shown + "' needs a value " + row->value);
      }
      if (value.empty()) {
        return refuse("option '" + shown + "' needs a value " + row->value + ", not an empty text");
      }
    }
    if (row->once && std::find(given.begin(), given.end(), row) != given.end()) {
      return refuse("option '" + shown + "' is given twice");
    }
    given.push_back(row);
    const auto bad = [&](const std::string& wanted) {
      return refuse("option '" + shown + "': bad value '" + value + "' (wanted " + wanted + ")");
    };
    if (row->apply != nullptr) {
      SaverSettings scratch;
      if (!row->apply(scratch, value)) return bad(row->meaning);
      options.overrides.push_back({row, value});
    } else if (!row->take(options, value)) {
      return bad(row->wanted != nullptr ? row->wanted : row->meaning);
    }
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
      errors.push_back(std::string("-") + override.row->name + ": bad value '" + override.value +
                       "' (wanted " + override.row->meaning + "); using the default");
    }
  }
}

}  // namespace saver

#include "linux/saver_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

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

bool SetInt(const std::string& value, long low, long high, int& field, int defaultValue) {
  if (ParseInt(value, low, high, field)) return true;
  field = defaultValue;
  return false;
}

const SaverSettings kDefaults;

// A positive, finite number of seconds written as a plain decimal.
std::optional<double> ParseSeconds(const std::string& text);

const std::vector<OptionRow> kTable = {
    {"constant", "RE+IMi", "the Julia constant c, e.g. -0.8+0.156i",
     [](SaverSettings& s, const std::string& v) {
       if (ParseConstant(v, s.juliaConstant)) return true;
       s.juliaConstant = kDefaults.juliaConstant;
       return false;
     }},
    {"algorithm", "N", "the colouring algorithm, 0..6",
     [](SaverSettings& s, const std::string& v) {
       return SetInt(v, 0, kAlgorithmCount - 1, s.coloringAlgorithm, kDefaults.coloringAlgorithm);
     }},
    {"palette", "N", "the palette of the palette file, 0 and up",
     [](SaverSettings& s, const std::string& v) {
       return SetInt(v, 0, INT_MAX, s.paletteIndex, kDefaults.paletteIndex);
     }},
    {"speed", "N", "the cycling speed, 1..20: a step every 210 - 10 x N ms",
     [](SaverSettings& s, const std::string& v) {
       return SetInt(v, kRedrawSpeedMin, kRedrawSpeedMax, s.redrawSpeed, kDefaults.redrawSpeed);
     }},
    {"forward", "", "cycle the colours forward",
     [](SaverSettings& s, const std::string&) { return s.cycleForward = true; }},
    {"backward", "", "cycle the colours backward",
     [](SaverSettings& s, const std::string&) { return !(s.cycleForward = false); }},
    {"mute", "", "no music", [](SaverSettings& s, const std::string&) { return s.mute = true; }},
    {"no-mute", "", "play the music",
     [](SaverSettings& s, const std::string&) { return !(s.mute = false); }},
    {"sound", "", "the same as -no-mute",
     [](SaverSettings& s, const std::string&) { return !(s.mute = false); }},
    {"instrument", "N", "the General MIDI program of the music, 0..127",
     [](SaverSettings& s, const std::string& v) {
       return SetInt(v, 0, 127, s.instrument, kDefaults.instrument);
     }},
    {"tempo", "N", "one music tick every N ms, 130..400",
     [](SaverSettings& s, const std::string& v) {
       return SetInt(v, kMasterTempoMin, kMasterTempoMax, s.masterTempo, kDefaults.masterTempo);
     }},
    // The face's own options: XScreenSaver's with one dash, the others with two.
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

const OptionRow* FindRow(const std::string& name) {
  for (const OptionRow& row : kTable) {
    if (name == row.name || (row.alias != nullptr && name == row.alias)) return &row;
  }
  return nullptr;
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

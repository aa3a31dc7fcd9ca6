// quorvane-saver's command line: one table of its options, in XScreenSaver's
// style (one dash; two dashes are taken as well), so that the XScreenSaver
// config file can mirror it row by row.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/settings_text.h"

namespace saver {

// Where the picture goes.
enum class Surface {
  fullScreen,     // its own full-screen window, ended by input (no option)
  window,         // --window: a resizable window that closes only when asked
  foreignWindow,  // -root, -window-id ID or XSCREENSAVER_WINDOW: XScreenSaver's window
};

// The options that override one setting of the settings file, applied after it is read.
struct SettingOverride {
  const struct OptionRow* row;
  std::string value;  // empty for a flag
};

struct SaverOptions {
  Surface surface = Surface::fullScreen;
  bool root = false;                      // -root
  std::optional<std::uint64_t> windowId;  // -window-id ID, or XSCREENSAVER_WINDOW
  std::optional<std::string> ini;         // --ini FILE
  std::optional<std::string> palettes;    // --palettes FILE
  std::optional<std::string> soundfont;   // --soundfont FILE
  std::optional<std::string> audioFile;   // --audio-file OUT.wav
  std::optional<double> seconds;          // --seconds N
  bool window = false;                    // --window (unless a foreign window is named)
  bool fps = false;                       // -fps: the frame rate over the picture
  bool help = false;                      // -h, --help
  bool usage = false;  // the refusal is of an option we do not know: the usage follows it
  std::vector<SettingOverride> overrides;
};

// One option: its name (without dashes), the value it takes ("" for a flag),
// and, for the settings it changes, how it applies to them. apply returns
// false for a value it does not take, leaving the setting at its default.
// The settings' rows are made from the settings table (base/settings_table.h).
// The face's own options say instead what they set in the saver's options
// (take, false for a value it does not take), and how the help shows them.
struct OptionRow {
  const char* name;
  const char* value;
  const char* meaning;
  std::function<bool(SaverSettings& settings, const std::string& value)> apply;
  bool (*take)(SaverOptions& options, const std::string& value) = nullptr;
  const char* wanted = nullptr;  // what a refused value should have been, if not the meaning
  bool twoDashes = false;        // written --name in the help (the face's own names)
  const char* alias = nullptr;   // a second name ("h")
  bool once = false;             // an output: naming it twice would drop one
};

// Every option the saver takes, the face's own ones included (their apply is null).
const std::vector<OptionRow>& OptionTable();

// The --help text, made from the table.
std::string HelpText();

// Reads the command line (without the program name). Every option that takes
// a value takes it as the next argument or after '=' (-speed=5, --seconds=2).
// A command line that cannot be used as a whole (an unknown option, a missing
// or bad value, an option name where a value belongs) gives exactly one line
// in errors, for the first fault, and the saver must not run.
// xscreensaverWindow is the variable's text, or null.
SaverOptions ParseOptions(const std::vector<std::string>& arguments, const char* xscreensaverWindow,
                          std::vector<std::string>& errors);

// Applies the setting overrides in order. ParseOptions has checked every
// value; one that still does not apply gives the setting its default and a
// line in errors.
void ApplyOverrides(const SaverOptions& options, SaverSettings& settings,
                    std::vector<std::string>& errors);

// A window id in decimal or 0x hexadecimal; nothing for anything else.
std::optional<std::uint64_t> ParseWindowId(const std::string& text);

}  // namespace saver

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
#include "plumbing/arguments.h"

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
  plumbing::Value value;  // as read by the row's rule; an empty text for a flag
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

// One option: its name (without dashes), the value it takes ("" for a flag)
// and the rule its value is read by, and, for the settings it changes, how
// it applies the value read to them (apply: false for a value it does not
// take, leaving the setting at its default). The face's own options say
// instead what they set in the saver's options (take), and how the help
// shows them. A value the rule refuses refuses the command line. The
// settings' rows are made from the settings table (base/settings_table.h).
struct OptionRow {
  const char* name;
  const char* value;
  const char* meaning;
  plumbing::ValueRule rule;
  std::function<bool(SaverSettings& settings, const plumbing::Value& value)> apply;
  void (*take)(SaverOptions& options, const plumbing::Value& value) = nullptr;
  const char* wanted = nullptr;  // what a refused value should have been, if not the meaning
  bool twoDashes = false;        // written --name in the help (the face's own names)
  const char* alias = nullptr;   // a second name ("h")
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

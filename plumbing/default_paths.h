// Where the faces find their files when none is named: the running program,
// the installed palette file and the settings file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plumbing {

// The file of the running program, through any links; nothing where the
// system does not say.
std::optional<std::filesystem::path> ProgramPath();

// The palette file a face reads when none is named: on Windows the one in the
// system directory, where the Windows saver reads it; elsewhere the installed
// <prefix>/share/quorvane/palettes.bin beside the program's bin/, else the one
// beside the program (a build tree).
std::string DefaultPaletteFile();

// "qvrn.ini" in the Windows directory, where the Windows saver keeps it (the
// current directory on a machine without one): the tool's default.
std::string ProfileSettingsPath();

// $XDG_CONFIG_HOME/quorvane/qvrn.ini, or ~/.config/quorvane/qvrn.ini, where ~
// is $HOME or, when that is unset or relative, the home directory of the
// password database: the Linux saver's default. Nothing when there is no home
// directory at all: never a path relative to the current directory.
std::optional<std::string> UserSettingsPath();

}  // namespace plumbing

// The files quorvane-saver reads: its settings (the same INI format and rules
// as the Windows saver's) and its palette.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/settings_text.h"
#include "base/types.h"

namespace saver {

// One line of the saver's own on standard error, after its name.
void Say(const std::string& line);

// $XDG_CONFIG_HOME/quorvane/qvrn.ini, or ~/.config/quorvane/qvrn.ini, where ~
// is $HOME or, when that is unset or relative, the home directory of the
// password database. Nothing when there is no home directory at all: never a
// path relative to the current directory.
std::optional<std::string> DefaultSettingsPath();

// The settings of path (the default file when none is given). A missing file
// gives the defaults silently; one that cannot be read or is larger than any
// settings file (1 MiB), or no home directory for the default one, gives the
// defaults and a line in errors.
SaverSettings LoadSettings(const std::optional<std::string>& path,
                           std::vector<std::string>& errors);

// The palette file: the given one, else the installed
// <prefix>/share/quorvane/palettes.bin beside the program's bin/, else the
// one beside the program.
std::string PaletteFilePath(const std::optional<std::string>& given);

// The palette of paletteIndex in the file, or the grey ramp and a line in
// errors when the file or that palette is missing.
Palette LoadPalette(const std::string& path, int paletteIndex, std::vector<std::string>& errors);

}  // namespace saver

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

// The settings of path (by default plumbing::UserSettingsPath(), under
// $XDG_CONFIG_HOME), through plumbing's bounded read. A missing file
// gives the defaults silently; one that cannot be read or is larger than any
// settings file (1 MiB), or no home directory for the default one, gives the
// defaults and a line in errors.
SaverSettings LoadSettings(const std::optional<std::string>& path,
                           std::vector<std::string>& errors);

// The palette file: the given one, else plumbing::DefaultPaletteFile() (the
// installed <prefix>/share/quorvane/palettes.bin beside the program's bin/,
// else the one beside the program).
std::string PaletteFilePath(const std::optional<std::string>& given);

// The palette of paletteIndex in the file (plumbing's read, with its limits),
// or the grey ramp and a line in errors when the file or that palette is missing.
Palette LoadPalette(const std::string& path, int paletteIndex, std::vector<std::string>& errors);

}  // namespace saver

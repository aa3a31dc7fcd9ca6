// The settings file through the platform's profile functions, and where the
// palette file lies, for every face that reads what the saver reads.
#pragma once

#include <string>

#include "base/settings_text.h"

// The keys of section in the settings file fileName (a bare name lies in the
// Windows directory), read by the platform's profile functions.
SettingsSource ProfileSettingsSource(const std::string& section, const std::string& fileName);
// Writes every key, also after a failed write; true when all writes succeeded.
// Raises a negative cycleOffset into 0..255 first, as saving does.
bool WriteSettingsFile(const std::string& section, const std::string& fileName,
                       SaverSettings& settings);
// The Windows directory followed by "\System32\palettes.bin".
std::string SystemPaletteFilePath();

// The settings file's keys from the profile functions or from a text read
// once, and the file written back; what every face reads the way the saver does.
#pragma once

#include <string>

#include "base/settings_text.h"

namespace plumbing {

// The keys of section in the settings file fileName (a bare name lies in the
// Windows directory), read by the platform's profile functions.
SettingsSource ProfileSettingsSource(const std::string& section, const std::string& fileName);

// The keys of section in an INI text held in memory, by the same rules (a
// settings file read once, a page's text). The source keeps its own copy.
SettingsSource TextSettingsSource(std::string text, std::string section = kDefaultSection);

// Writes every key, also after a failed write; true when all writes succeeded.
// Raises a negative cycleOffset into 0..255 first, as saving does.
bool WriteSettingsFile(const std::string& section, const std::string& fileName,
                       SaverSettings& settings);

}  // namespace plumbing

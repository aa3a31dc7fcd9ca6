// The settings file and SaverSettings, the live copy of everything a user can set.
#pragma once

#include <array>
#include <string>

#include "base/settings_text.h"

extern SaverSettings saverSettings;
// Section and file name, loaded by each face from its string table before
// LoadSettings into buffers of these sizes: an 8.3 file name and its
// terminator fit 13 characters, the section name ("Tessivar") 80.
inline constexpr int kSectionNameSize = 80;
inline constexpr int kFileNameSize = 13;
extern std::string settingsSection;
extern std::string settingsFileName;
// Built by LoadSettings: the Windows directory followed by "\System32\palettes.bin".
extern std::string paletteFilePath;

// From the settings file, through the platform's profile functions.
void LoadSettings();
// The same from another source of the keys, e.g. a settings text read once.
void LoadSettings(const SettingsSource& source);
// Writes every key, also after a failed write; true when all writes succeeded.
bool SaveSettings();

// SettingsForSave of the live settings.
std::array<SettingEntry, kSettingsKeyCount> SettingsForSave();

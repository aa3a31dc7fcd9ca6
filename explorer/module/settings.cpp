#include "explorer/module/settings.h"

#include "explorer/module/render_state.h"
#include "render/settings_file.h"

SaverSettings saverSettings;
std::string settingsSection = kDefaultSection;
std::string settingsFileName = kDefaultSettingsFile;
std::string paletteFilePath;

void LoadSettings() { LoadSettings(ProfileSettingsSource(settingsSection, settingsFileName)); }

void LoadSettings(const SettingsSource& source) {
  paletteFilePath = SystemPaletteFilePath();
  ReadSettings(source, saverSettings);
  SelectColoringRoutine(saverSettings.coloringAlgorithm);
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave() {
  return SettingsForSave(saverSettings);
}

bool SaveSettings() { return WriteSettingsFile(settingsSection, settingsFileName, saverSettings); }

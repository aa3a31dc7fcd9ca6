/*
 * Holds the live settings and carries them between a settings source and the settings file, with
 * settingsSection and settingsFileName choosing the place for both loading and saving.
 */
#include "explorer/module/settings.h"

#include "explorer/module/render_state.h"
#include "plumbing/settings_file.h"
#include "plumbing/windows_directory.h"

SaverSettings saverSettings;
std::string settingsSection = kDefaultSection;
std::string settingsFileName = kDefaultSettingsFile;
std::string paletteFilePath;

void LoadSettings() {
  LoadSettings(plumbing::ProfileSettingsSource(settingsSection, settingsFileName));
}

void LoadSettings(const SettingsSource& source) {
  paletteFilePath = plumbing::SystemPaletteFilePath();
  ReadSettings(source, saverSettings);
  // Must follow ReadSettings, since it selects the routine from the algorithm just read.
  SelectColoringRoutine(saverSettings.coloringAlgorithm);
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave() {
  return SettingsForSave(saverSettings);
}

bool SaveSettings() {
  return plumbing::WriteSettingsFile(settingsSection, settingsFileName, saverSettings);
}

/*
 * Carries the user's settings between the settings file and saverSettings. Loading builds the
 * palette file's path, reads the values through a SettingsSource and then selects the colouring
 * routine; saving writes the entries of SettingsForSave one by one. The section and file names are
 * looked up at each access, so they must be in place before either starts.
 */
#include "saver/settings.h"

#include "platform/platform.h"
#include "saver/image_pipeline.h"

SaverSettings saverSettings;
std::string settingsSection = kDefaultSection;
std::string settingsFileName = kDefaultSettingsFile;
std::string paletteFilePath;

namespace {

constexpr std::size_t kWindowsDirectorySize = 256;

void BuildPaletteFilePath() {
  char directory[kWindowsDirectorySize] = {};
  const std::size_t length = platform::WindowsDirectory(directory, sizeof directory);
  // A reported length of 256 or more is cut to 255, so that assign never reads past the buffer.
  paletteFilePath.assign(directory, length < sizeof directory ? length : sizeof directory - 1);
  paletteFilePath += "\\System32\\palettes.bin";
}

// The settings file through the platform's profile functions.
SettingsSource ProfileFileSource() {
  return {
      [](const char* key, int defaultValue) {
        return platform::ReadProfileInt(settingsSection.c_str(), key, defaultValue,
                                        settingsFileName.c_str());
      },
      [](const char* key, const char* defaultValue) {
        char buffer[kProfileStringSize];
        platform::ReadProfileText(settingsSection.c_str(), key, defaultValue, buffer, sizeof buffer,
                                  settingsFileName.c_str());
        return std::string(buffer);
      },
  };
}

}  // namespace

void LoadSettings() { LoadSettings(ProfileFileSource()); }

void LoadSettings(const SettingsSource& source) {
  BuildPaletteFilePath();
  ReadSettings(source, saverSettings);
  // Must follow ReadSettings, which supplies the algorithm number.
  SelectColoringRoutine(saverSettings.coloringAlgorithm);
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave() {
  return SettingsForSave(saverSettings);
}

bool SaveSettings() {
  bool allWritten = true;
  for (const SettingEntry& entry : SettingsForSave()) {
    // With &= the write runs even after an earlier one failed; && would skip it.
    allWritten &= platform::WriteProfileText(settingsSection.c_str(), entry.key,
                                             entry.value.c_str(), settingsFileName.c_str());
  }
  return allWritten;
}

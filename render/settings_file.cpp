/*
 * Connects the saver's settings to the platform's profile functions, one way as a pair of readers
 * and the other as a loop of writes, and builds the system palette path.
 */
#include "render/settings_file.h"

#include "platform/platform.h"

namespace {

constexpr std::size_t kWindowsDirectorySize = 256;

}  // namespace

SettingsSource ProfileSettingsSource(const std::string& section, const std::string& fileName) {
  // Both readers capture the names by value, so they stay usable after the caller's strings are
  // gone.
  return {
      [section, fileName](const char* key, int defaultValue) {
        return platform::ReadProfileInt(section.c_str(), key, defaultValue, fileName.c_str());
      },
      [section, fileName](const char* key, const char* defaultValue) {
        char buffer[kProfileStringSize];
        platform::ReadProfileText(section.c_str(), key, defaultValue, buffer, sizeof buffer,
                                  fileName.c_str());
        return std::string(buffer);
      },
  };
}

bool WriteSettingsFile(const std::string& section, const std::string& fileName,
                       SaverSettings& settings) {
  bool allWritten = true;
  for (const SettingEntry& entry : SettingsForSave(settings)) {
    // Unlike &&, &= still makes the call after a failure.
    allWritten &= platform::WriteProfileText(section.c_str(), entry.key, entry.value.c_str(),
                                             fileName.c_str());
  }
  return allWritten;
}

std::string SystemPaletteFilePath() {
  char directory[kWindowsDirectorySize] = {};
  const std::size_t length = platform::WindowsDirectory(directory, sizeof directory);
  // The reported length may exceed the buffer, so it is capped: 300 would take 255 characters,
  // never reading past the array.
  std::string path(directory, length < sizeof directory ? length : sizeof directory - 1);
  return path + "\\System32\\palettes.bin";
}

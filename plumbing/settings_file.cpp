/*
 * Supplies the settings reader with its keys through a pair of callbacks, one for integers and one
 * for text, and writes the settings back key by key. One source asks the platform's profile
 * functions at each read; the other answers from a text held in memory.
 */
#include "plumbing/settings_file.h"

#include <memory>
#include <utility>

#include "platform/platform.h"
#include "platform/portable/ini_file.h"

namespace plumbing {

SettingsSource ProfileSettingsSource(const std::string& section, const std::string& fileName) {
  // The lambdas hold copies of both names, so the source may outlive the arguments.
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

SettingsSource TextSettingsSource(std::string text, std::string section) {
  // Shared by both reads, so that copies of the source do not copy the text.
  const auto profile =
      std::make_shared<const ini::TextProfile>(std::move(text), std::move(section));
  return {
      [profile](const char* key, int defaultValue) { return profile->ReadInt(key, defaultValue); },
      [profile](const char* key, const char* defaultValue) {
        return profile->ReadText(key, defaultValue);
      },
  };
}

bool WriteSettingsFile(const std::string& section, const std::string& fileName,
                       SaverSettings& settings) {
  bool allWritten = true;
  for (const SettingEntry& entry : SettingsForSave(settings)) {
    // The &= makes the call whatever the result so far, where && would skip every key after a
    // failed one.
    allWritten &= platform::WriteProfileText(section.c_str(), entry.key, entry.value.c_str(),
                                             fileName.c_str());
  }
  return allWritten;
}

}  // namespace plumbing

// The settings file and SaverSettings, the live copy of everything a user can set.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "saver/types.h"

struct SaverSettings {
  int redrawSpeed = 10;
  int masterTempo = 250;
  int instrument = 0;
  JuliaConstant juliaConstant;
  ViewWindow viewWindow;
  int coloringAlgorithm = 0;
  int paletteIndex = 0;
  bool cycleForward = true;
  bool mute = true;
  std::int32_t cycleOffset = 0;
};

extern SaverSettings saverSettings;
// Section and file name, loaded by each face from its string table before LoadSettings.
extern std::string settingsSection;
extern std::string settingsFileName;
// Built by LoadSettings: the Windows directory followed by "\System32\palettes.bin".
extern std::string paletteFilePath;

inline constexpr const char* kDefaultSection = "Tessivar";
inline constexpr const char* kDefaultSettingsFile = "qvrn.ini";
inline constexpr const char* kDefaultJuliaConstantText = "0.0+1.0i";
inline constexpr const char* kDefaultViewWindowText =
    "-1.57500000-1.10000000i,+1.57500000+1.10000000i";
inline constexpr std::size_t kComplexTextSize = 256;
inline constexpr std::size_t kSettingsKeyCount = 10;

void LoadSettings();
// Writes every key, also after a failed write; true when all writes succeeded.
bool SaveSettings();

struct SettingEntry {
  const char* key;
  std::string value;
};
// The ten key/value texts in save order, as SaveSettings writes them. Like
// saving, raises a negative cycleOffset into 0..255 first.
std::array<SettingEntry, kSettingsKeyCount> SettingsForSave();

void ParseComplex(const char* text, double& re, double& im);
// "%+.8f%+.8fi" into a caller's buffer of kComplexTextSize characters, cut
// short rather than overrun for values too large to fit.
void FormatComplex(double re, double im, char* buffer);

// The settings as values and as text: SaverSettings, the complex-number text
// form, reading the keys from a source and the texts that saving writes. No
// file, platform or renderer here, so that any reader of settings text can use
// it alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/types.h"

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
  // Extension keys: how the picture moves (kMotionStill, kMotionMorph,
  // kMotionDive) and how fast. A value out of range keeps the still saver.
  int motion = 0;
  int motionSpeed = 10;
};

// The ranges of the configuration dialog's scroll bars, which every face's
// options and controls offer too. Loading takes any value.
inline constexpr int kRedrawSpeedMin = 1;
inline constexpr int kRedrawSpeedMax = 20;
inline constexpr int kMasterTempoMin = 130;
inline constexpr int kMasterTempoMax = 400;
inline constexpr int kMotionStill = 0;
inline constexpr int kMotionMorph = 1;
inline constexpr int kMotionDive = 2;
inline constexpr int kMotionSpeedMin = 1;
inline constexpr int kMotionSpeedMax = 20;

inline constexpr const char* kDefaultSection = "Tessivar";
inline constexpr const char* kDefaultSettingsFile = "qvrn.ini";
inline constexpr const char* kDefaultJuliaConstantText = "0.0+1.0i";
inline constexpr std::size_t kComplexTextSize = 256;
// A string value is read into a buffer of 256 characters.
inline constexpr std::size_t kProfileStringSize = 256;
inline constexpr std::size_t kSettingsKeyCount = 10;

// Where loading finds the keys of the settings section: the profile functions
// on the settings file, or an INI text held in memory.
struct SettingsSource {
  std::function<int(const char* key, int defaultValue)> readInt;
  std::function<std::string(const char* key, const char* defaultValue)> readText;
};

// Fills every field from the source, in the load order; a missing key gives
// its default, and only the first 255 characters of a text count. Extension
// keys are read too (settings_table.h).
void ReadSettings(const SettingsSource& source, SaverSettings& settings);

struct SettingEntry {
  const char* key;
  std::string value;
};
// The ten key/value texts in save order: the keys the Windows dialog saves
// (the extension keys beyond them are ExtensionsForSave's, settings_table.h). Raises a negative
// cycleOffset into 0..255 first, as saving does. Coordinates beyond +-1e50 (infinities included)
// are written as +-1e50, so that every text loads back whole.
std::array<SettingEntry, kSettingsKeyCount> SettingsForSave(SaverSettings& settings);

// Coordinates are saved within +-1e50: beyond that every point escapes at once,
// and the four numbers of the view would no longer fit the 255 characters that
// loading reads back (each takes 61 at 1e50).
inline constexpr double kLargestSavedCoordinate = 1e50;

void ParseComplex(const char* text, double& re, double& im);
// The "Julia Window" text of the Julia home window, the key's default.
std::string DefaultViewWindowText();
// "%+.8f%+.8fi" into a caller's buffer of kComplexTextSize characters, cut
// short rather than overrun for values too large to fit.
void FormatComplex(double re, double im, char* buffer);

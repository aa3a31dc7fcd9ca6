// The one table of the settings: for each key of the settings section, the
// field it fills, its kind, its range as the dialog stores it, and what each
// face calls it. Reading, saving, the page's state and link, the Linux saver's
// options and help, its XScreenSaver config and the man pages all walk this
// table, so that adding a setting is one row here and its use.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/settings_text.h"

enum class SettingKind {
  integer,  // decimal text, read by the profile's integer read
  flag,     // "0" or "1": true exactly when the text reads as trueValue
  complex,  // one complex text, "%+.8f%+.8fi"
  window,   // two complex texts joined by ",": (reMin, imMin),(reMax, imMax)
};

// What each face calls a setting; null where a face does not offer it.
struct SettingFaces {
  // The page's link: the letter before "=" in its fragment.
  const char* linkLetter;
  // The Linux saver's option (without dashes), and for a flag the option
  // that sets it false; the value's name in the help; the help's and the man
  // page's line.
  const char* option;
  const char* falseOption;
  const char* optionValue;
  const char* meaning;
  // The page's script finds the setting by this name, its field's; its part
  // of the link comes at this place (0 first) whatever the save order.
  const char* pageName;
  int linkPlace;
};

struct SettingRow {
  const char* key;
  SettingKind kind;
  // The field, by kind (the others are null).
  int SaverSettings::*number;
  bool SaverSettings::*flag;
  JuliaConstant SaverSettings::*constant;
  ViewWindow SaverSettings::*window;
  // A flag's field is true exactly when the stored value is this one.
  int trueValue;
  // The range as the dialog stores it (integers and flags); loading takes
  // any value.
  int minimum;
  int maximum;
  // Saved modulo 256 after a negative value is raised into 0..255.
  bool savedModulo256;
  SettingFaces faces;
};

// The rows in save order, which is also their order in a newly made file.
inline constexpr std::size_t kSettingRowCount = kSettingsKeyCount;
const SettingRow* SettingRows();
const SettingRow* FindSetting(std::string_view key);

// The setting's default as the settings file would hold it, and the integer
// that the profile's integer read falls back to (integers and flags).
std::string DefaultSettingText(const SettingRow& row);
int DefaultSettingValue(const SettingRow& row);

// Reads one key from the source into its field; a missing key gives the
// default. A text counts up to its first NUL and its first 255 characters.
void ReadSetting(const SettingRow& row, const SettingsSource& source, SaverSettings& settings);

// The text that saving writes for the key, without changing the settings
// (a negative cycle offset is raised in the text only).
std::string SettingText(const SettingRow& row, const SaverSettings& settings);

// Copies the row's field from one settings to another.
void CopySetting(const SettingRow& row, const SaverSettings& from, SaverSettings& to);

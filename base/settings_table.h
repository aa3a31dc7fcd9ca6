// The one table of the settings: for each key of the settings section, the
// field it fills, its kind, its range as the dialog stores it, and what each
// face calls it. Reading, saving, the page's state and link, the Linux saver's
// options and help, its XScreenSaver config and the man pages all walk this
// table, so that adding a setting is one row here and its use.
//
// The first ten rows are the keys the Windows dialog reads and writes. Rows
// after them are extension keys in the same section: the dialog never writes
// them, and its profile writes keep them as they are. An extension key that
// refines one of the ten applies only while that key still holds the text it
// was written with, so that a view the dialog has saved since always wins.
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings_text.h"

enum class SettingKind {
  integer,  // decimal text, read by the profile's integer read
  flag,     // "0" or "1": true exactly when the text reads as trueValue
  complex,  // one complex text, "%+.8f%+.8fi"
  window,   // two complex texts joined by ",": (reMin, imMin),(reMax, imMax)
  // The window's four doubles in the window's text form with the shortest
  // decimals that read back as the same doubles; it refines the window's key.
  exactWindow,
};

// What each face calls a setting; null where a face does not offer it.
struct SettingFaces {
  // The page's link: the letter before "=" in its fragment.
  const char* linkLetter = nullptr;
  // The page's script finds the setting by this name, its field's; its part
  // of the link comes at this place (0 first) whatever the save order.
  const char* pageName = nullptr;
  int linkPlace = 0;
  // The Linux saver's option (without dashes), and for a flag the option
  // that sets it false; the value's name in the help; the help's line (the
  // man page's too where it has no manText).
  const char* option = nullptr;
  const char* falseOption = nullptr;
  const char* optionValue = nullptr;
  const char* meaning = nullptr;
  // Where the saver's options, its help and its man page put it (in rising
  // order); for a flag, the help's line of the false option and a second name
  // of it.
  int optionPlace = 0;
  const char* falseMeaning = nullptr;
  const char* falseAlias = nullptr;
  // The XScreenSaver config's element, and its place: the config's column (1
  // or 2) times 10 plus its place in the column. In the element {option} and
  // {falseOption} stand for the options, {low}, {high} and {default} for the
  // range and the default, {algorithms} and {palettes} for the lists' entries.
  const char* widget = nullptr;
  int widgetPlace = 0;
  // The saver's man page: the synopsis's lines and the SETTINGS section's
  // entry. A line that holds {algorithms} is filled to 72 columns.
  const char* manSynopsis = nullptr;
  const char* manText = nullptr;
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
  // An extension key (not one of the dialog's ten), and the key it refines.
  bool extension = false;
  const char* refines = nullptr;
};

// The rows in save order, which is also their order in a newly made file:
// the dialog's ten first (kSettingsKeyCount), then the extension keys.
extern const std::size_t kSettingRowCount;
const SettingRow* SettingRows();
// The row of a key, matched as the profile functions match key names:
// without regard to ASCII case.
const SettingRow* FindSetting(std::string_view key);

// The setting's default as the settings file would hold it, and the integer
// that the profile's integer read falls back to (integers and flags).
std::string DefaultSettingText(const SettingRow& row);
int DefaultSettingValue(const SettingRow& row);

// Reads one key from the source into its field; a missing key gives the
// default. A text counts up to its first NUL and its first 255 characters.
// A refining key is read after the key it refines and changes the field only
// when its value is whole and the refined key's text is the one saving would
// write for that value.
void ReadSetting(const SettingRow& row, const SettingsSource& source, SaverSettings& settings);

// The text that saving writes for the key, without changing the settings
// (a negative cycle offset is raised in the text only). Empty for a refining
// key that is not needed: the refined key's text reads back as the same value
// already, or the value is not finite.
std::string SettingText(const SettingRow& row, const SaverSettings& settings);

// The extension keys that a whole settings file holds for these settings, in
// row order: each one whose text differs from the one its absence gives.
std::vector<SettingEntry> ExtensionsForSave(const SaverSettings& settings);

// A face's text of the row with {option} and {falseOption} (with one dash),
// {low}, {high} and {default} filled in; other braces stay for the caller.
std::string FaceText(const SettingRow& row, const char* text);

// The shortest decimal ("%.17g" at most) that reads back as the same double.
std::string ShortestDecimal(double value);

// Copies the row's field from one settings to another (nothing for a
// refining key: its field is the refined key's).
void CopySetting(const SettingRow& row, const SaverSettings& from, SaverSettings& to);

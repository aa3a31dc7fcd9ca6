#include "base/settings_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/settings_table.h"

namespace {

// strtod(text, nullptr), with the sign of a NaN as its text gives it ("-nan"
// is negative): glibc's reading, the reference, which the page's C library
// (musl, which drops it) would otherwise not match.
double ReadNumber(const char* text) {
  const double value = std::strtod(text, nullptr);
  if (!std::isnan(value)) return value;
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  return std::copysign(value, *text == '-' ? -1.0 : 1.0);
}

}  // namespace

void ReadSettings(const SettingsSource& source, SaverSettings& settings) {
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    ReadSetting(SettingRows()[k], source, settings);
  }
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave(SaverSettings& settings) {
  if (settings.cycleOffset < 0) {
    // Adding the smallest multiple of 256 that makes it non-negative; the
    // raised value stays.
    settings.cycleOffset = ((settings.cycleOffset % 256) + 256) % 256;
  }
  // The dialog's keys, the first rows; extension keys are ExtensionsForSave's.
  std::array<SettingEntry, kSettingsKeyCount> entries;
  for (std::size_t k = 0; k < kSettingsKeyCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    entries[k] = {row.key, SettingText(row, settings)};
  }
  return entries;
}

void ParseComplex(const char* text, double& re, double& im) {
  while (*text == ' ') ++text;
  // strtod(text, nullptr) is atof; it is correctly rounded on both toolchains.
  re = ReadNumber(text);
  im = 0.0;
  if (*text == '\0') return;  // nothing after the spaces: (0, 0)
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p == '+' || *p == '-' || *p == ' ') {
      im = ReadNumber(p);
      return;
    }
  }
}

void FormatComplex(double re, double im, char* buffer) {
  // snprintf truncates instead of overrunning; 1e300 in fixed point needs ~310 characters.
  std::snprintf(buffer, kComplexTextSize, "%+.8f%+.8fi", re, im);
}

std::string DefaultViewWindowText() {
  char lower[kComplexTextSize];
  char upper[kComplexTextSize];
  FormatComplex(kJuliaHomeWindow.reMin, kJuliaHomeWindow.imMin, lower);
  FormatComplex(kJuliaHomeWindow.reMax, kJuliaHomeWindow.imMax, upper);
  return std::string(lower) + "," + upper;
}

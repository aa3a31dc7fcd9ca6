#include "saver/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "saver/image_pipeline.h"

SaverSettings saverSettings;
std::string settingsSection = kDefaultSection;
std::string settingsFileName = kDefaultSettingsFile;
std::string paletteFilePath;

namespace {

constexpr std::size_t kProfileStringSize = 256;
constexpr std::size_t kWindowsDirectorySize = 256;

int ReadInt(const char* key, int defaultValue) {
  return platform::ReadProfileInt(settingsSection.c_str(), key, defaultValue,
                                  settingsFileName.c_str());
}

void ReadString(const char* key, const char* defaultValue, char (&buffer)[kProfileStringSize]) {
  platform::ReadProfileText(settingsSection.c_str(), key, defaultValue, buffer, sizeof buffer,
                            settingsFileName.c_str());
}

void BuildPaletteFilePath() {
  char directory[kWindowsDirectorySize] = {};
  const std::size_t length = platform::WindowsDirectory(directory, sizeof directory);
  paletteFilePath.assign(directory, length < sizeof directory ? length : sizeof directory - 1);
  paletteFilePath += "\\System32\\palettes.bin";
}

std::string Decimal(long long value) { return std::to_string(value); }

}  // namespace

void LoadSettings() {
  BuildPaletteFilePath();
  SaverSettings& s = saverSettings;
  s.redrawSpeed = ReadInt("Redraw Speed", 10);
  s.masterTempo = ReadInt("Master Tempo", 250);
  s.instrument = ReadInt("Instrument", 0);
  s.coloringAlgorithm = ReadInt("Coloring Algorithm", 0);
  s.paletteIndex = ReadInt("Palette Index", 0);

  char text[kProfileStringSize];
  ReadString("Mandebrot Constant", kDefaultJuliaConstantText, text);
  ParseComplex(text, s.juliaConstant.re, s.juliaConstant.im);

  ReadString("Julia Window", kDefaultViewWindowText, text);
  ParseComplex(text, s.viewWindow.reMin, s.viewWindow.imMin);
  // Without a second corner the view keeps the first one's parse of nothing: (0, 0).
  const char* comma = std::strchr(text, ',');
  ParseComplex(comma ? comma + 1 : "", s.viewWindow.reMax, s.viewWindow.imMax);

  s.mute = ReadInt("Mute", 1) == 1;
  s.cycleOffset = ReadInt("Cycle Offset", 0);
  s.cycleForward = ReadInt("Cycling Direction", 0) == 0;

  SelectColoringRoutine(s.coloringAlgorithm);
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave() {
  SaverSettings& s = saverSettings;
  if (s.cycleOffset < 0) {
    // Adding the smallest multiple of 256 that makes it non-negative.
    s.cycleOffset = ((s.cycleOffset % 256) + 256) % 256;
  }
  char constant[kComplexTextSize];
  FormatComplex(s.juliaConstant.re, s.juliaConstant.im, constant);
  char lower[kComplexTextSize];
  char upper[kComplexTextSize];
  FormatComplex(s.viewWindow.reMin, s.viewWindow.imMin, lower);
  FormatComplex(s.viewWindow.reMax, s.viewWindow.imMax, upper);
  return {{
      {"Redraw Speed", Decimal(s.redrawSpeed)},
      {"Master Tempo", Decimal(s.masterTempo)},
      {"Instrument", Decimal(s.instrument)},
      {"Mandebrot Constant", constant},
      {"Julia Window", std::string(lower) + "," + upper},
      {"Coloring Algorithm", Decimal(s.coloringAlgorithm)},
      {"Palette Index", Decimal(s.paletteIndex)},
      {"Cycling Direction", s.cycleForward ? "0" : "1"},
      {"Mute", s.mute ? "1" : "0"},
      {"Cycle Offset", Decimal(s.cycleOffset % 256)},
  }};
}

bool SaveSettings() {
  bool allWritten = true;
  for (const SettingEntry& entry : SettingsForSave()) {
    allWritten &= platform::WriteProfileText(settingsSection.c_str(), entry.key,
                                             entry.value.c_str(), settingsFileName.c_str());
  }
  return allWritten;
}

void ParseComplex(const char* text, double& re, double& im) {
  while (*text == ' ') ++text;
  // strtod(text, nullptr) is atof; it is correctly rounded on both toolchains.
  re = std::strtod(text, nullptr);
  im = 0.0;
  if (*text == '\0') return;  // nothing after the spaces: (0, 0)
  for (const char* p = text + 1; *p != '\0'; ++p) {
    if (*p == '+' || *p == '-' || *p == ' ') {
      im = std::strtod(p, nullptr);
      return;
    }
  }
}

void FormatComplex(double re, double im, char* buffer) {
  // snprintf truncates instead of overrunning; 1e300 in fixed point needs ~310 characters.
  std::snprintf(buffer, kComplexTextSize, "%+.8f%+.8fi", re, im);
}

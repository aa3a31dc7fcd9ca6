#include "base/settings_text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Decimal(long long value) { return std::to_string(value); }

// NaN stays NaN, its sign too: asked first, so that no compiler makes the
// clamp a min and max, which in WebAssembly give a NaN of either sign.
double Saved(double value) {
  if (std::isnan(value)) return value;
  if (value > kLargestSavedCoordinate) return kLargestSavedCoordinate;
  if (value < -kLargestSavedCoordinate) return -kLargestSavedCoordinate;
  return value;
}

void FormatForSave(double re, double im, char* buffer) {
  FormatComplex(Saved(re), Saved(im), buffer);
}

// The first 255 characters of the key's text, as a 256-character buffer holds them.
std::string ReadText(const SettingsSource& source, const char* key, const char* defaultValue) {
  std::string text = source.readText(key, defaultValue);
  if (text.size() >= kProfileStringSize) text.resize(kProfileStringSize - 1);
  return text;
}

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

void ReadSettings(const SettingsSource& source, SaverSettings& s) {
  s.redrawSpeed = source.readInt("Redraw Speed", 10);
  s.masterTempo = source.readInt("Master Tempo", 250);
  s.instrument = source.readInt("Instrument", 0);
  s.coloringAlgorithm = source.readInt("Coloring Algorithm", 0);
  s.paletteIndex = source.readInt("Palette Index", 0);

  // A text ends at its first NUL, as in the buffer the profile functions fill.
  const std::string constant = ReadText(source, "Mandebrot Constant", kDefaultJuliaConstantText);
  ParseComplex(constant.c_str(), s.juliaConstant.re, s.juliaConstant.im);

  const std::string window = ReadText(source, "Julia Window", DefaultViewWindowText().c_str());
  ParseComplex(window.c_str(), s.viewWindow.reMin, s.viewWindow.imMin);
  // Without a second corner the view keeps the first one's parse of nothing: (0, 0).
  const char* comma = std::strchr(window.c_str(), ',');
  ParseComplex(comma ? comma + 1 : "", s.viewWindow.reMax, s.viewWindow.imMax);

  s.mute = source.readInt("Mute", 1) == 1;
  s.cycleOffset = source.readInt("Cycle Offset", 0);
  s.cycleForward = source.readInt("Cycling Direction", 0) == 0;
}

std::array<SettingEntry, kSettingsKeyCount> SettingsForSave(SaverSettings& s) {
  if (s.cycleOffset < 0) {
    // Adding the smallest multiple of 256 that makes it non-negative.
    s.cycleOffset = ((s.cycleOffset % 256) + 256) % 256;
  }
  char constant[kComplexTextSize];
  FormatForSave(s.juliaConstant.re, s.juliaConstant.im, constant);
  char lower[kComplexTextSize];
  char upper[kComplexTextSize];
  FormatForSave(s.viewWindow.reMin, s.viewWindow.imMin, lower);
  FormatForSave(s.viewWindow.reMax, s.viewWindow.imMax, upper);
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

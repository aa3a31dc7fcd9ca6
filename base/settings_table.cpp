#include "base/settings_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

using S = SaverSettings;

SettingRow Integer(const char* key, int S::*field, int minimum, int maximum, SettingFaces faces) {
  return {key,  SettingKind::integer, field, nullptr, nullptr, nullptr, 0, minimum, maximum, false,
          faces};
}

SettingRow Flag(const char* key, bool S::*field, int trueValue, SettingFaces faces) {
  return {key, SettingKind::flag, nullptr, field, nullptr, nullptr, trueValue, 0, 1, false, faces};
}

// In save order. The ranges are the dialog's: its scroll bars, its lists.
const SettingRow kRows[kSettingRowCount] = {
    Integer("Redraw Speed", &S::redrawSpeed, kRedrawSpeedMin, kRedrawSpeedMax,
            {"s", "speed", nullptr, "N", "the cycling speed, 1..20: a step every 210 - 10 x N ms",
             "redrawSpeed", 5}),
    Integer("Master Tempo", &S::masterTempo, kMasterTempoMin, kMasterTempoMax,
            {"t", "tempo", nullptr, "N", "one music tick every N ms, 130..400", "masterTempo", 8}),
    Integer("Instrument", &S::instrument, 0, 127,
            {"i", "instrument", nullptr, "N", "the General MIDI program of the music, 0..127",
             "instrument", 7}),
    {"Mandebrot Constant",
     SettingKind::complex,
     nullptr,
     nullptr,
     &S::juliaConstant,
     nullptr,
     0,
     0,
     0,
     false,
     {"c", "constant", nullptr, "RE+IMi", "the Julia constant c, e.g. -0.8+0.156i", "juliaConstant",
      0}},
    {"Julia Window",
     SettingKind::window,
     nullptr,
     nullptr,
     nullptr,
     &S::viewWindow,
     0,
     0,
     0,
     false,
     {"w", nullptr, nullptr, nullptr, nullptr, "viewWindow", 1}},
    Integer(
        "Coloring Algorithm", &S::coloringAlgorithm, 0, kAlgorithmCount - 1,
        {"a", "algorithm", nullptr, "N", "the colouring algorithm, 0..6", "coloringAlgorithm", 2}),
    Integer("Palette Index", &S::paletteIndex, 0, INT_MAX,
            {"p", "palette", nullptr, "N", "the palette of the palette file, 0 and up",
             "paletteIndex", 3}),
    Flag("Cycling Direction", &S::cycleForward, 0,
         {"d", "forward", "backward", nullptr, "cycle the colours forward", "cycleForward", 4}),
    Flag("Mute", &S::mute, 1, {"m", "mute", "no-mute", nullptr, "no music", "mute", 9}),
    {"Cycle Offset",
     SettingKind::integer,
     &S::cycleOffset,
     nullptr,
     nullptr,
     nullptr,
     0,
     INT_MIN,
     INT_MAX,
     true,
     {"o", nullptr, nullptr, nullptr, nullptr, "cycleOffset", 6}},
};

const SaverSettings kDefaults;

// NaN stays NaN, its sign too: asked first, so that no compiler makes the
// clamp a min and max, which in WebAssembly give a NaN of either sign.
double Saved(double value) {
  if (std::isnan(value)) return value;
  if (value > kLargestSavedCoordinate) return kLargestSavedCoordinate;
  if (value < -kLargestSavedCoordinate) return -kLargestSavedCoordinate;
  return value;
}

std::string ComplexForSave(double re, double im) {
  char buffer[kComplexTextSize];
  FormatComplex(Saved(re), Saved(im), buffer);
  return buffer;
}

// The first 255 characters of the key's text up to its first NUL, as a
// 256-character buffer holds them.
std::string ReadText(const SettingsSource& source, const char* key, const std::string& fallback) {
  std::string text = source.readText(key, fallback.c_str());
  text.resize(std::strlen(text.c_str()));
  if (text.size() >= kProfileStringSize) text.resize(kProfileStringSize - 1);
  return text;
}

}  // namespace

const SettingRow* SettingRows() { return kRows; }

const SettingRow* FindSetting(std::string_view key) {
  for (const SettingRow& row : kRows) {
    if (key == row.key) return &row;
  }
  return nullptr;
}

int DefaultSettingValue(const SettingRow& row) {
  switch (row.kind) {
    case SettingKind::integer:
      return kDefaults.*row.number;
    case SettingKind::flag:
      return kDefaults.*row.flag ? row.trueValue : 1 - row.trueValue;
    default:
      return 0;
  }
}

std::string DefaultSettingText(const SettingRow& row) { return SettingText(row, kDefaults); }

void ReadSetting(const SettingRow& row, const SettingsSource& source, SaverSettings& s) {
  switch (row.kind) {
    case SettingKind::integer:
      s.*row.number = source.readInt(row.key, DefaultSettingValue(row));
      break;
    case SettingKind::flag:
      s.*row.flag = source.readInt(row.key, DefaultSettingValue(row)) == row.trueValue;
      break;
    case SettingKind::complex: {
      const std::string text = ReadText(source, row.key, DefaultSettingText(row));
      JuliaConstant& c = s.*row.constant;
      ParseComplex(text.c_str(), c.re, c.im);
      break;
    }
    case SettingKind::window: {
      const std::string text = ReadText(source, row.key, DefaultSettingText(row));
      ViewWindow& w = s.*row.window;
      ParseComplex(text.c_str(), w.reMin, w.imMin);
      // Without a second corner the view keeps the first one's parse of nothing: (0, 0).
      const char* comma = std::strchr(text.c_str(), ',');
      ParseComplex(comma ? comma + 1 : "", w.reMax, w.imMax);
      break;
    }
  }
}

std::string SettingText(const SettingRow& row, const SaverSettings& s) {
  switch (row.kind) {
    case SettingKind::integer: {
      long long value = s.*row.number;
      // Raised by the smallest multiple of 256 that makes it non-negative, then reduced.
      if (row.savedModulo256) value = ((value % 256) + 256) % 256;
      return std::to_string(value);
    }
    case SettingKind::flag:
      return (s.*row.flag ? row.trueValue : 1 - row.trueValue) == 1 ? "1" : "0";
    case SettingKind::complex: {
      const JuliaConstant& c = s.*row.constant;
      return ComplexForSave(c.re, c.im);
    }
    case SettingKind::window: {
      const ViewWindow& w = s.*row.window;
      return ComplexForSave(w.reMin, w.imMin) + "," + ComplexForSave(w.reMax, w.imMax);
    }
  }
  return {};
}

void CopySetting(const SettingRow& row, const SaverSettings& from, SaverSettings& to) {
  switch (row.kind) {
    case SettingKind::integer:
      to.*row.number = from.*row.number;
      break;
    case SettingKind::flag:
      to.*row.flag = from.*row.flag;
      break;
    case SettingKind::complex:
      to.*row.constant = from.*row.constant;
      break;
    case SettingKind::window:
      to.*row.window = from.*row.window;
      break;
  }
}

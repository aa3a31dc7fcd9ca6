#include "windows/module/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/portable/ini_file.h"
#include "windows/module/render_state.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ScratchWindowsDirectory;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
  void TearDown() override { testing_support::ResetModuleState(); }

  void LoadFrom(const std::string& iniText) {
    dir_.Write("qvrn.ini", iniText);
    LoadSettings();
  }
  std::string Saved(const char* key) {
    for (const SettingEntry& entry : SettingsForSave()) {
      if (std::strcmp(entry.key, key) == 0) return entry.value;
    }
    ADD_FAILURE() << "no key " << key;
    return "";
  }

  ScratchWindowsDirectory dir_;
};

TEST_F(SettingsTest, EmptyFileLoadsTheDefaults) {
  LoadFrom("");
  const SaverSettings& s = saverSettings;
  EXPECT_EQ(s.redrawSpeed, 10);
  EXPECT_EQ(s.masterTempo, 250);
  EXPECT_EQ(s.instrument, 0);
  EXPECT_EQ(s.juliaConstant.re, 0.0);
  EXPECT_EQ(s.juliaConstant.im, 1.0);
  EXPECT_EQ(s.viewWindow.reMin, -1.575);
  EXPECT_EQ(s.viewWindow.imMin, -1.1);
  EXPECT_EQ(s.viewWindow.reMax, 1.575);
  EXPECT_EQ(s.viewWindow.imMax, 1.1);
  EXPECT_EQ(s.coloringAlgorithm, 0);
  EXPECT_EQ(s.paletteIndex, 0);
  EXPECT_TRUE(s.cycleForward);
  EXPECT_TRUE(s.mute);
  EXPECT_EQ(s.cycleOffset, 0);
  EXPECT_EQ(renderState.routine, &EscapeTimeRoutine);
}

TEST_F(SettingsTest, SavingTheDefaultsWritesEveryKeyInOrder) {
  LoadFrom("");  // a missing file behaves the same
  ASSERT_TRUE(SaveSettings());
  std::filesystem::remove(dir_.path() / "qvrn.ini");
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(dir_.Read("qvrn.ini"),
            "[Tessivar]\r\n"
            "Redraw Speed=10\r\n"
            "Master Tempo=250\r\n"
            "Instrument=0\r\n"
            "Mandebrot Constant=+0.00000000+1.00000000i\r\n"
            "Julia Window=-1.57500000-1.10000000i,+1.57500000+1.10000000i\r\n"
            "Coloring Algorithm=0\r\n"
            "Palette Index=0\r\n"
            "Cycling Direction=0\r\n"
            "Mute=1\r\n"
            "Cycle Offset=0\r\n");
}

TEST_F(SettingsTest, FlagsAndOutOfRangeValuesLoadAndSaveBack) {
  struct Case {
    const char* line;
    const char* key;
    const char* saved;
  };
  const Case cases[] = {
      {"Mute=2", "Mute", "0"},  // anything but 1 is not muted
      {"Mute=1", "Mute", "1"},
      {"Cycling Direction=5", "Cycling Direction", "1"},    // anything but 0 is backward
      {"Coloring Algorithm=9", "Coloring Algorithm", "9"},  // kept, rendered as Escape Time
      {"Redraw Speed=99", "Redraw Speed", "99"},            // no clamping
      {"Palette Index=-4", "Palette Index", "-4"},
      {"Instrument=124", "Instrument", "124"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    LoadFrom(std::string("[Tessivar]\n") + c.line + "\n");
    EXPECT_EQ(Saved(c.key), c.saved);
  }
  LoadFrom("[Tessivar]\nMute=2\nCycling Direction=5\nColoring Algorithm=9\n");
  EXPECT_FALSE(saverSettings.mute);
  EXPECT_FALSE(saverSettings.cycleForward);
  EXPECT_EQ(renderState.routine, &EscapeTimeRoutine);
}

TEST_F(SettingsTest, CycleOffsetIsSavedModulo256AndNegativeOnesAreRaised) {
  struct Case {
    std::int32_t live;
    const char* saved;
    std::int32_t liveAfter;
  };
  const Case cases[] = {
      {-1, "255", 255},
      {-257, "255", 255},
      {300, "44", 300},
      {-256, "0", 0},
      {255, "255", 255},
      {INT32_MIN, "0", 0},
      {INT32_MAX, "255", INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.live);
    saverSettings.cycleOffset = c.live;
    EXPECT_EQ(Saved("Cycle Offset"), c.saved);
    EXPECT_EQ(saverSettings.cycleOffset, c.liveAfter);
  }
}

TEST_F(SettingsTest, SectionAndKeysAreCaseInsensitiveAndWholeTextsRoundTrip) {
  LoadFrom(
      "[tessivar]\n"
      "mandebrot constant = -0.74543-0.11301i\n"
      "JULIA WINDOW=-0.5-0.25i,+0.5+0.25i\n"
      "cycle offset=-3\n");
  EXPECT_EQ(saverSettings.juliaConstant.re, -0.74543);
  EXPECT_EQ(saverSettings.juliaConstant.im, -0.11301);
  EXPECT_EQ(saverSettings.viewWindow.reMin, -0.5);
  EXPECT_EQ(saverSettings.viewWindow.imMax, 0.25);
  EXPECT_EQ(saverSettings.cycleOffset, -3);
  EXPECT_EQ(Saved("Mandebrot Constant"), "-0.74543000-0.11301000i");
  EXPECT_EQ(Saved("Julia Window"), "-0.50000000-0.25000000i,+0.50000000+0.25000000i");
}

TEST_F(SettingsTest, JuliaWindowWithoutCommaGivesAnEmptySecondCorner) {
  LoadFrom("[Tessivar]\nJulia Window=-1-1i\n");
  EXPECT_EQ(saverSettings.viewWindow.reMin, -1.0);
  EXPECT_EQ(saverSettings.viewWindow.imMin, -1.0);
  EXPECT_EQ(saverSettings.viewWindow.reMax, 0.0);
  EXPECT_EQ(saverSettings.viewWindow.imMax, 0.0);
}

TEST_F(SettingsTest, PaletteFilePathFollowsTheWindowsDirectory) {
  LoadSettings();
  EXPECT_EQ(paletteFilePath, dir_.path().string() + "\\System32\\palettes.bin");
}

TEST_F(SettingsTest, SaveReportsAFailedWriteButStillTriesEveryKey) {
  settingsFileName = (dir_.path() / "missing-directory" / "qvrn.ini").string();
  EXPECT_FALSE(SaveSettings());
  // A writable file after a failure: all ten keys arrive.
  settingsFileName = "qvrn.ini";
  EXPECT_TRUE(SaveSettings());
  LoadSettings();
  EXPECT_EQ(Saved("Mute"), "1");
}

TEST_F(SettingsTest, ATextLoadsAsTheSameFileDoes) {
  const char* texts[] = {
      "",
      "\xEF\xBB\xBF[tessivar]\r\nmute = 0\r\nJulia Window='-1-1i,+2+2i'\r\n",
      "[Tessivar]\nRedraw Speed=0x14\nMandebrot Constant=0.3\nCycle Offset=-3\nPalette Index\n"
      "[Tessivar]\nInstrument=5\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    LoadFrom(text);
    const auto fromFile = SettingsForSave();
    const ini::TextProfile profile(text, settingsSection);
    LoadSettings(SettingsSource{
        [&](const char* key, int defaultValue) { return profile.ReadInt(key, defaultValue); },
        [&](const char* key, const char* defaultValue) {
          return profile.ReadText(key, defaultValue);
        },
    });
    const auto fromText = SettingsForSave();
    for (std::size_t k = 0; k < kSettingsKeyCount; ++k) {
      EXPECT_EQ(fromText[k].value, fromFile[k].value) << fromFile[k].key;
    }
  }
}

TEST_F(SettingsTest, HugeAndNonFiniteValuesSaveAsTextsThatLoadBackWhole) {
  // 1e60 in fixed point takes 70 characters: four of them overran the 255 that
  // loading reads, and the view came back with a different last corner.
  LoadFrom(
      "[Tessivar]\nMandebrot Constant=1e300-infi\n"
      "Julia Window=-1e60-1e60i,+1e60+1e60i\nCycle Offset=0x7fffffff\n");
  EXPECT_EQ(saverSettings.viewWindow.imMax, 1e60);  // loading keeps what it reads
  const std::string window = Saved("Julia Window");
  const std::string constant = Saved("Mandebrot Constant");
  EXPECT_LT(window.size(), 256u);
  EXPECT_EQ(constant.substr(0, 6), "+10000");
  EXPECT_EQ(constant.substr(constant.size() - 10), ".00000000i");  // both parts whole
  EXPECT_EQ(window.substr(window.size() - 10), ".00000000i");
  LoadFrom("[Tessivar]\nMandebrot Constant=" + constant + "\nJulia Window=" + window + "\n");
  EXPECT_EQ(saverSettings.viewWindow.imMax, 1e50);
  EXPECT_EQ(saverSettings.juliaConstant.im, -1e50);
  EXPECT_EQ(Saved("Julia Window"), window);
  EXPECT_EQ(Saved("Mandebrot Constant"), constant);

  LoadFrom("[Tessivar]\nMandebrot Constant=nan+0.5i\nJulia Window=-nan-1i,+1+1i\n");
  EXPECT_TRUE(std::isnan(saverSettings.juliaConstant.re));
  EXPECT_EQ(Saved("Mandebrot Constant"), "+nan+0.50000000i");
  EXPECT_EQ(Saved("Julia Window"), "-nan-1.00000000i,+1.00000000+1.00000000i");
}

TEST(ParseComplexTest, ReadsTheTextForms) {
  struct Case {
    const char* text;
    double re;
    double im;
  };
  const Case cases[] = {
      {"0.1+0.7i", 0.1, 0.7},   {"-0.74543-0.11301i", -0.74543, -0.11301},
      {"  0.5", 0.5, 0.0},      {"0.1 0.7i", 0.1, 0.7},
      {"0.1 + 0.7i", 0.1, 0.0},                            // no number after the lone plus sign
      {"+5i", 5.0, 0.0},        {"1e-3+2i", 0.001, -3.0},  // the exponent's sign ends the real part
      {"", 0.0, 0.0},           {"   ", 0.0, 0.0},
      {"-", 0.0, 0.0},          {"+0.00000000+1.00000000i", 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "'");
    double re = 99;
    double im = 99;
    ParseComplex(c.text, re, im);
    EXPECT_EQ(re, c.re);
    EXPECT_EQ(im, c.im);
  }
}

TEST(FormatComplexTest, FormatsFixedPointWithSignsAndRoundTripsTo8Decimals) {
  char text[kComplexTextSize];
  FormatComplex(0.0, 1.0, text);
  EXPECT_STREQ(text, "+0.00000000+1.00000000i");
  FormatComplex(-0.74543, -0.11301, text);
  EXPECT_STREQ(text, "-0.74543000-0.11301000i");

  const double values[][2] = {{0.123456789, -9.87654321}, {-1e-9, 3.5}, {12345.6789, -0.000000004}};
  for (const auto& v : values) {
    FormatComplex(v[0], v[1], text);
    double re = 0;
    double im = 0;
    ParseComplex(text, re, im);
    EXPECT_NEAR(re, v[0], 5e-9) << text;
    EXPECT_NEAR(im, v[1], 5e-9) << text;
  }
}

TEST(FormatComplexTest, HugeValuesAreCutShortWithinTheBuffer) {
  // The buffer sits between guards; 1e300 in fixed point needs about 310 characters.
  struct {
    char before[16];
    char text[kComplexTextSize];
    char after[16];
  } guarded;
  std::memset(&guarded, 'G', sizeof guarded);
  FormatComplex(1e300, -1e300, guarded.text);
  EXPECT_EQ(std::strlen(guarded.text), kComplexTextSize - 1);
  EXPECT_EQ(std::string(guarded.text, 5), "+1000");
  EXPECT_EQ(std::string(guarded.after, 16), std::string(16, 'G'));
  EXPECT_EQ(std::string(guarded.before, 16), std::string(16, 'G'));
}

}  // namespace

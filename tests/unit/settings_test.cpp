/*
 * Exercises loading and saving of the saver's settings against an ini file in a scratch directory
 * that stands in for the Windows directory. Most tests write a text, load it into the global
 * saverSettings, then check its fields or the key texts built by SettingsForSave; others run
 * SaveSettings and compare the file's bytes. Settings, file name and section are process-wide, so
 * the fixture resets them around each test. Building the save texts can itself change
 * saverSettings, which makes the order of checks matter.
 */
#include "explorer/module/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "explorer/module/render_state.h"
#include "plumbing/settings_file.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ScratchWindowsDirectory;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
  void TearDown() override { testing_support::ResetModuleState(); }

  // Replaces the whole file, so nothing from an earlier call in the same test remains in it. The
  // load finds it only while settingsFileName names this file, as it does after the reset in
  // SetUp.
  void LoadFrom(const std::string& iniText) {
    dir_.Write("qvrn.ini", iniText);
    LoadSettings();
  }
  // Formats the entries afresh from the live settings and picks one by exact, case-sensitive key.
  // As a side effect a negative cycleOffset in saverSettings is raised into 0 to 255.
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
  // Saved inverted: true is written as Cycling Direction=0, while a true mute is written as
  // Mute=1.
  EXPECT_TRUE(s.cycleForward);
  EXPECT_TRUE(s.mute);
  EXPECT_EQ(s.cycleOffset, 0);
  EXPECT_EQ(renderState.routine, &EscapeTimeRoutine);
}

TEST_F(SettingsTest, SavingTheDefaultsWritesEveryKeyInOrder) {
  LoadFrom("");  // a missing file behaves the same
  ASSERT_TRUE(SaveSettings());
  // With the file gone, the second save has to create it, section line included, from the settings
  // still in memory.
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
  // The loop sees only the saved texts; this checks what the values mean live. Algorithm 9 stays
  // in the setting, yet the routine chosen is Escape Time.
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
  // The saved text is the remainder in 0 to 255, so -257 gives -257 + 512 = 255 and 300 gives 44.
  // The live value changes only when negative: 300 stays 300. INT32_MIN is a multiple of 256 and
  // so becomes 0.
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
    // This call does the raising, so it has to come before the check of the live value.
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
  // Checked before the first call of Saved, which would raise -3 to 253.
  EXPECT_EQ(saverSettings.cycleOffset, -3);
  EXPECT_EQ(Saved("Mandebrot Constant"), "-0.74543000-0.11301000i");
  EXPECT_EQ(Saved("Julia Window"), "-0.50000000-0.25000000i,+0.50000000+0.25000000i");
}

TEST_F(SettingsTest, JuliaWindowWithoutCommaGivesAnEmptySecondCorner) {
  LoadFrom("[Tessivar]\nJulia Window=-1-1i\n");
  EXPECT_EQ(saverSettings.viewWindow.reMin, -1.0);
  EXPECT_EQ(saverSettings.viewWindow.imMin, -1.0);
  // A key that is present but lacks its second corner gives zeros, not the default corner 1.575,
  // 1.1.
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
  // Between them the texts hold a byte order mark, quotes, spaces around the equals sign, a
  // hexadecimal number, a key without a value and a repeated section. The test asks only that both
  // readers agree, not what they read.
  const char* texts[] = {
      "",
      "\xEF\xBB\xBF[tessivar]\r\nmute = 0\r\nJulia Window='-1-1i,+2+2i'\r\n",
      "[Tessivar]\nRedraw Speed=0x14\nMandebrot Constant=0.3\nCycle Offset=-3\nPalette Index\n"
      "[Tessivar]\nInstrument=5\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    LoadFrom(text);
    // Taken now because the load from the text overwrites saverSettings.
    const auto fromFile = SettingsForSave();
    // The source keeps its own text: the one it was made from is gone by now.
    const SettingsSource source = plumbing::TextSettingsSource(std::string(text), settingsSection);
    LoadSettings(source);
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
  // Saving limits each part to 1e50, which takes 61 characters with its sign: four parts, two i
  // and a comma make 247.
  EXPECT_LT(window.size(), 256u);
  EXPECT_EQ(constant.substr(0, 6), "+10000");
  EXPECT_EQ(constant.substr(constant.size() - 10), ".00000000i");  // both parts whole
  EXPECT_EQ(window.substr(window.size() - 10), ".00000000i");
  LoadFrom("[Tessivar]\nMandebrot Constant=" + constant + "\nJulia Window=" + window + "\n");
  // The limit applies on saving, not on loading, so 1e60 and -inf come back as 1e50 and -1e50, and
  // saving those again gives the same texts.
  EXPECT_EQ(saverSettings.viewWindow.imMax, 1e50);
  EXPECT_EQ(saverSettings.juliaConstant.im, -1e50);
  EXPECT_EQ(Saved("Julia Window"), window);
  EXPECT_EQ(Saved("Mandebrot Constant"), constant);

  LoadFrom("[Tessivar]\nMandebrot Constant=nan+0.5i\nJulia Window=-nan-1i,+1+1i\n");
  // A NaN equals nothing, itself included, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(saverSettings.juliaConstant.re));
  EXPECT_EQ(Saved("Mandebrot Constant"), "+nan+0.50000000i");
  EXPECT_EQ(Saved("Julia Window"), "-nan-1.00000000i,+1.00000000+1.00000000i");
}

// The dialog's save writes its ten keys one by one through the profile
// writer: every other line, extension keys and keys of no one's, stays byte
// for byte; the exact window applies while the dialog leaves its view alone
// and not once it has saved another.
TEST_F(SettingsTest, SavingKeepsEveryOtherKeyAndAnExactWindowAppliesOnlyUntilTheViewChanges) {
  // Both corners round to the same eight decimals, -0.74364389-0.13182590i, so Julia Window alone
  // would load as a window of no width or height.
  const std::string exact =
      "-0.74364388703715872-0.13182590420531186i,-0.74364388703715855-0.1318259042053118i";
  const std::string extras = "Exact Julia Window=" + exact + "\r\nMotion =  slow ; later\r\n";
  const std::string file =
      "[Tessivar]\r\n"
      "Redraw Speed=10\r\n"
      "Master Tempo=250\r\n"
      "Instrument=0\r\n"
      "Mandebrot Constant=+0.00000000+1.00000000i\r\n"
      "Julia Window=-0.74364389-0.13182590i,-0.74364389-0.13182590i\r\n"
      "Coloring Algorithm=0\r\n"
      "Palette Index=0\r\n"
      "Cycling Direction=0\r\n"
      "Mute=1\r\n"
      "Cycle Offset=0\r\n" +
      extras;
  LoadFrom(file);
  EXPECT_EQ(saverSettings.viewWindow.reMin, -0.74364388703715872);
  EXPECT_EQ(saverSettings.viewWindow.imMax, -0.1318259042053118);
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(dir_.Read("qvrn.ini"), file) << "an apply without a zoom writes the same bytes";
  LoadSettings();
  EXPECT_EQ(saverSettings.viewWindow.reMin, -0.74364388703715872) << "and the key still applies";

  saverSettings.viewWindow = {-0.8, -0.2, -0.7, -0.1};  // a zoom in the dialog
  ASSERT_TRUE(SaveSettings());
  const std::string saved = dir_.Read("qvrn.ini");
  EXPECT_NE(saved.find(extras), std::string::npos) << saved;
  // The file still holds the old exact key beside the new Julia Window; the load has to pass it
  // over.
  LoadSettings();
  EXPECT_EQ(saverSettings.viewWindow.reMin, -0.8) << "the dialog's own window wins";
  EXPECT_EQ(saverSettings.viewWindow.imMax, -0.1);
}

}  // namespace

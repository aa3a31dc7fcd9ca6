#include "linux/saver_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "linux/saver_files.h"

namespace {

using saver::ParseOptions;
using saver::SaverOptions;
using saver::Surface;

// The settings an INI-less run gets from arguments, with the lines it says.
SaverSettings SettingsFrom(const std::vector<std::string>& arguments,
                           std::vector<std::string>& errors, SaverSettings start = {}) {
  const SaverOptions options = ParseOptions(arguments, nullptr, errors);
  saver::ApplyOverrides(options, start, errors);
  return start;
}

TEST(SaverOptionsTest, EachSettingOptionSetsItsSetting) {
  std::vector<std::string> errors;
  SaverSettings start;
  start.mute = false;
  start.cycleForward = false;
  const SaverSettings s =
      SettingsFrom({"-constant", "-0.8+0.156i", "-algorithm", "6", "-palette", "12", "-speed", "20",
                    "-instrument", "127", "-tempo", "130", "-forward", "-mute"},
                   errors, start);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(s.juliaConstant.re, -0.8);
  EXPECT_EQ(s.juliaConstant.im, 0.156);
  EXPECT_EQ(s.coloringAlgorithm, 6);
  EXPECT_EQ(s.paletteIndex, 12);
  EXPECT_EQ(s.redrawSpeed, 20);
  EXPECT_EQ(s.instrument, 127);
  EXPECT_EQ(s.masterTempo, 130);
  EXPECT_TRUE(s.cycleForward);
  EXPECT_TRUE(s.mute);

  const SaverSettings other = SettingsFrom({"--backward", "-no-mute"}, errors);
  EXPECT_FALSE(other.cycleForward);
  EXPECT_FALSE(other.mute);
  EXPECT_FALSE(SettingsFrom({"-mute", "-sound"}, errors).mute) << "the last one counts";
  EXPECT_TRUE(errors.empty());
}

TEST(SaverOptionsTest, BadValuesGiveOneLineAndTheSettingsDefault) {
  struct Case {
    std::vector<std::string> arguments;
    const char* option;
  };
  const Case cases[] = {
      {{"-algorithm", "7"}, "-algorithm"},
      {{"-algorithm", "-1"}, "-algorithm"},
      {{"-algorithm", "2x"}, "-algorithm"},
      {{"-palette", "-3"}, "-palette"},
      {{"-speed", "0"}, "-speed"},
      {{"-speed", "21"}, "-speed"},
      {{"-tempo", "129"}, "-tempo"},
      {{"-tempo", "401"}, "-tempo"},
      {{"-tempo", ""}, "-tempo"},
      {{"-instrument", "128"}, "-instrument"},
      {{"-instrument", "99999999999999999999"}, "-instrument"},
      {{"-constant", "0.3"}, "-constant"},
      {{"-constant", "0.3+0.5"}, "-constant"},
      {{"-constant", "x+1i"}, "-constant"},
      {{"-constant", "1e999+1i"}, "-constant"},
      {{"-constant", "0.3+0.5i junk"}, "-constant"},
  };
  const SaverSettings defaults;
  for (const Case& c : cases) {
    SaverSettings start;
    start.coloringAlgorithm = 3;
    start.paletteIndex = 4;
    start.redrawSpeed = 5;
    start.masterTempo = 300;
    start.instrument = 40;
    start.juliaConstant = {0.25, -0.5};
    std::vector<std::string> errors;
    const SaverSettings s = SettingsFrom(c.arguments, errors, start);
    ASSERT_EQ(errors.size(), 1u) << c.arguments[1];
    EXPECT_EQ(errors[0].rfind(c.option, 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("using the default"), std::string::npos) << errors[0];
    const std::string name = c.option;
    if (name == "-algorithm") {
      EXPECT_EQ(s.coloringAlgorithm, defaults.coloringAlgorithm);
    }
    if (name == "-palette") {
      EXPECT_EQ(s.paletteIndex, defaults.paletteIndex);
    }
    if (name == "-speed") {
      EXPECT_EQ(s.redrawSpeed, defaults.redrawSpeed);
    }
    if (name == "-tempo") {
      EXPECT_EQ(s.masterTempo, defaults.masterTempo);
    }
    if (name == "-instrument") {
      EXPECT_EQ(s.instrument, defaults.instrument);
    }
    if (name == "-constant") {
      EXPECT_EQ(s.juliaConstant.re, defaults.juliaConstant.re);
      EXPECT_EQ(s.juliaConstant.im, defaults.juliaConstant.im);
    }
  }
}

TEST(SaverOptionsTest, UnknownOptionsAndMissingValuesAreReportedAndTheRestStillCounts) {
  std::vector<std::string> errors;
  const SaverSettings s = SettingsFrom({"-bogus", "stray", "-speed", "3", "-tempo"}, errors);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_NE(errors[0].find("-bogus"), std::string::npos);
  EXPECT_NE(errors[1].find("stray"), std::string::npos);
  EXPECT_NE(errors[2].find("-tempo"), std::string::npos);
  EXPECT_EQ(s.redrawSpeed, 3);
}

TEST(SaverOptionsTest, SurfaceChoice) {
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    Surface surface;
    std::optional<std::uint64_t> windowId;
    bool root;
  };
  const Case cases[] = {
      {{}, nullptr, Surface::fullScreen, std::nullopt, false},
      {{"--window"}, nullptr, Surface::window, std::nullopt, false},
      {{"-root"}, nullptr, Surface::foreignWindow, std::nullopt, true},
      {{"-window-id", "4194311"}, nullptr, Surface::foreignWindow, 4194311, false},
      {{"-window-id", "0x400007"}, nullptr, Surface::foreignWindow, 0x400007, false},
      {{}, "0x200001", Surface::foreignWindow, 0x200001, false},
      {{}, "", Surface::fullScreen, std::nullopt, false},
      // An option that names the window wins over the variable.
      {{"-window-id", "77"}, "0x200001", Surface::foreignWindow, 77, false},
      {{"--window"}, "0x200001", Surface::window, std::nullopt, false},
      // As XScreenSaver starts a hack: -root means the window it gives.
      {{"-root"}, "0x200001", Surface::foreignWindow, 0x200001, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    const SaverOptions options = ParseOptions(c.arguments, c.environment, errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(options.surface, c.surface);
    EXPECT_EQ(options.windowId, c.windowId);
    EXPECT_EQ(options.root, c.root);
  }
}

TEST(SaverOptionsTest, WindowIds) {
  EXPECT_EQ(saver::ParseWindowId("12"), 12u);
  EXPECT_EQ(saver::ParseWindowId("0xfF"), 255u);
  EXPECT_EQ(saver::ParseWindowId("0X10"), 16u);
  for (const char* bad :
       {"", "0", "0x", "-5", "+5", " 5", "12abc", "0x1g", "99999999999999999999"}) {
    EXPECT_EQ(saver::ParseWindowId(bad), std::nullopt) << bad;
  }
  std::vector<std::string> errors;
  const SaverOptions options = ParseOptions({"-window-id", "nope"}, nullptr, errors);
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(options.surface, Surface::fullScreen);
  errors.clear();
  ParseOptions({}, "garbage", errors);
  EXPECT_EQ(errors.size(), 1u);
}

TEST(SaverOptionsTest, FaceOptions) {
  std::vector<std::string> errors;
  const SaverOptions options =
      ParseOptions({"--ini", "a.ini", "--palettes", "p.bin", "--soundfont", "s.sf2", "--audio-file",
                    "out.wav", "--seconds", "2.5", "--help"},
                   nullptr, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(options.ini, "a.ini");
  EXPECT_EQ(options.palettes, "p.bin");
  EXPECT_EQ(options.soundfont, "s.sf2");
  EXPECT_EQ(options.audioFile, "out.wav");
  EXPECT_EQ(options.seconds, 2.5);
  EXPECT_TRUE(options.help);
  for (const char* bad : {"0", "-1", "abc", "nan", "inf", "1e30", ""}) {
    errors.clear();
    EXPECT_EQ(ParseOptions({"--seconds", bad}, nullptr, errors).seconds, std::nullopt) << bad;
    EXPECT_EQ(errors.size(), 1u) << bad;
  }
}

TEST(SaverOptionsTest, HelpNamesEveryOption) {
  const std::string help = saver::HelpText();
  for (const saver::OptionRow& row : saver::OptionTable()) {
    EXPECT_NE(help.find(std::string("-") + row.name + (*row.value ? " " : "")), std::string::npos)
        << row.name;
  }
}

TEST(SaverFilesTest, SettingsFileIsReadWithTheSaversRules) {
  const std::string path = testing::TempDir() + "saver_options_test.ini";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Other]\r\nRedraw Speed=2\r\n[Tessivar]\r\nRedraw Speed= 0x0c\r\nMute=0\r\n";
  }
  std::vector<std::string> errors;
  const SaverSettings s = saver::LoadSettings(path, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.redrawSpeed, 12);
  EXPECT_FALSE(s.mute);
  std::remove(path.c_str());

  EXPECT_EQ(saver::LoadSettings(path, errors).redrawSpeed, SaverSettings{}.redrawSpeed);
  EXPECT_TRUE(errors.empty()) << "a missing file is no error";
  {
    std::ofstream out(path, std::ios::binary);
    out << "[Tessivar]\nRedraw Speed=3\n" << std::string((1 << 20) + 1, ';');
  }
  EXPECT_EQ(saver::LoadSettings(path, errors).redrawSpeed, SaverSettings{}.redrawSpeed);
  EXPECT_EQ(errors.size(), 1u);
  std::remove(path.c_str());
  errors.clear();
  saver::LoadSettings(testing::TempDir(), errors);  // a directory
  EXPECT_EQ(errors.size(), 1u);
}

TEST(SaverFilesTest, DefaultSettingsPathFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string keep = saved ? saved : "";
  const char* savedHome = std::getenv("HOME");
  const std::string keepHome = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(saver::DefaultSettingsPath(), "/tmp/cfg/quorvane/qvrn.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(saver::DefaultSettingsPath(), "/home/someone/.config/quorvane/qvrn.ini");
  setenv("HOME", keepHome.c_str(), 1);
  if (saved) {
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(SaverFilesTest, MissingPaletteGivesTheGreyRampAndOneLine) {
  std::vector<std::string> errors;
  const Palette palette = saver::LoadPalette("/nonexistent/palettes.bin", 0, errors);
  EXPECT_EQ(palette[200], 0x00C8C8C8u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("grey"), std::string::npos);
}

}  // namespace

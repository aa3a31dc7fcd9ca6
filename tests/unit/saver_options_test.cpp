/*
 * Checks how the saver turns its command line, environment and files into the values it runs with.
 * Arguments go through ParseOptions, which fills a SaverOptions and reports faults as lines in a
 * list; ApplyOverrides then lays the setting options over a SaverSettings supplied by the caller.
 * Several tests walk OptionTable and SettingRows instead of naming options, so a row added there
 * is tested without new code here. The remaining tests cover the settings file and its path, the
 * fallback palette and the size of the picture for a given window. A test that reuses its error
 * list clears it after a fault it expected.
 */
#include "linux/saver_options.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "base/settings_table.h"
#include "linux/picture.h"
#include "linux/saver_files.h"
#include "plumbing/default_paths.h"

namespace {

using saver::ParseOptions;
using saver::SaverOptions;
using saver::Surface;

// The settings an INI-less run gets from arguments, with the lines it says.
SaverSettings SettingsFrom(const std::vector<std::string>& arguments,
                           std::vector<std::string>& errors, SaverSettings start = {}) {
  // The null second argument stands for an unset XSCREENSAVER_WINDOW, so the result does not
  // depend on the environment the tests run in.
  const SaverOptions options = ParseOptions(arguments, nullptr, errors);
  // The options are written over start, so a setting that no argument names keeps the value the
  // caller passed in.
  saver::ApplyOverrides(options, start, errors);
  return start;
}

TEST(SaverOptionsTest, EachSettingOptionSetsItsSetting) {
  std::vector<std::string> errors;
  SaverSettings start;
  // Both flags start out false, so finding them true at the end proves that -mute and -forward set
  // them, whatever the defaults are.
  start.mute = false;
  start.cycleForward = false;
  // The constant begins with a dash and is still taken as the value of -constant: a dash alone
  // does not make the next argument an option. The palette, speed and other numbers lie inside
  // their ranges, with 6, 20, 127 and 130 each next to a value that the refusal test below expects
  // to fail.
  const SaverSettings s =
      SettingsFrom({"-constant", "-0.8+0.156i", "-algorithm", "6", "-palette", "12", "-speed", "20",
                    "-instrument", "127", "-tempo", "130", "-forward", "-mute"},
                   errors, start);
  // The message streams errors.front(), which is evaluated only when the expectation fails, and so
  // only when the list has a first line.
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
  // -sound clears the flag that -mute sets; the two are not a conflict, and reading left to right
  // leaves mute false.
  EXPECT_FALSE(SettingsFrom({"-mute", "-sound"}, errors).mute) << "the last one counts";
  EXPECT_TRUE(errors.empty());
}

// Every command line the saver cannot use as a whole: refused in exactly one
// line that names the fault, never run with part of it.
TEST(SaverOptionsTest, UnusableCommandLinesAreRefusedInOneLine) {
  // One refused command line. The line is matched as a substring, so some cases spell out the
  // option and others give only the part that matters to them.
  struct Case {
    std::vector<std::string> arguments;
    const char* line;  // a part of the one line
    bool usage;        // the usage follows, as for an option we do not know
  };
  // The numbers sit one step outside what is accepted: 7 where algorithm 6 works, 21 where speed
  // 20 works, 129 where tempo 130 works. The cases also separate two faults that look alike:
  // "-algorithm -1" has a value, which is bad, while "--ini --seconds" has none, because the next
  // argument is itself an option. That keeps a forgotten file name from swallowing the option
  // after it.
  const Case cases[] = {
      {{"-algorithm", "7"}, "option '-algorithm': bad value '7'", false},
      {{"-algorithm", "-1"}, "bad value '-1'", false},
      {{"-algorithm", "2x"}, "bad value '2x'", false},
      {{"-palette", "-3"}, "option '-palette': bad value '-3'", false},
      {{"-speed", "0"}, "option '-speed': bad value '0'", false},
      {{"-speed=21"}, "option '-speed': bad value '21'", false},
      {{"-tempo", "129"}, "option '-tempo': bad value '129'", false},
      {{"--tempo=401"}, "option '--tempo': bad value '401'", false},
      {{"-tempo", ""}, "option '-tempo' needs a value N, not an empty text", false},
      {{"-tempo="}, "option '-tempo' needs a value N, not an empty text", false},
      {{"-instrument", "128"}, "bad value '128'", false},
      {{"-instrument", "99999999999999999999"}, "bad value '99999999999999999999'", false},
      {{"-constant", "0.3"}, "option '-constant': bad value '0.3'", false},
      {{"-constant", "0.3+0.5"}, "bad value '0.3+0.5'", false},
      {{"-constant", "x+1i"}, "bad value 'x+1i'", false},
      {{"-constant", "1e999+1i"}, "bad value '1e999+1i'", false},
      {{"-constant", "0.3+0.5i junk"}, "bad value '0.3+0.5i junk'", false},
      {{"--seconds", "2x"}, "option '--seconds': bad value '2x'", false},
      {{"--seconds", "0"}, "bad value '0'", false},
      {{"--seconds", "-1"}, "option '--seconds': bad value '-1'", false},
      {{"--seconds", "nan"}, "bad value 'nan'", false},
      {{"--seconds", "inf"}, "bad value 'inf'", false},
      {{"--seconds", "1e30"}, "bad value '1e30'", false},
      {{"--seconds", " 2"}, "bad value ' 2'", false},
      // Plain decimals to the millisecond, as the tool's film takes them.
      {{"--seconds", "0.0001"}, "option '--seconds': bad value '0.0001'", false},
      {{"--seconds", "1e3"}, "bad value '1e3'", false},
      {{"--seconds", "0x10"}, "bad value '0x10'", false},
      {{"--seconds", "2."}, "bad value '2.'", false},
      {{"--seconds", "31622400.001"}, "bad value '31622400.001'", false},
      {{"--seconds"}, "option '--seconds' needs a value N", false},
      {{"--seconds=x"}, "bad value 'x'", false},
      {{"--audio-file", "--seconds", "2"}, "not the option '--seconds'", false},
      {{"--ini", "--seconds", "2"},
       "option '--ini' needs a value FILE, not the option '--seconds'",
       false},
      {{"--soundfont", "-mute"}, "not the option '-mute'", false},
      {{"--palettes", "-h"}, "not the option '-h'", false},
      {{"--ini", "--window=3"}, "not the option '--window=3'", false},
      {{"--audio-file", "a.wav", "--audio-file", "b.wav"}, "'--audio-file' is given twice", false},
      {{"-mute=1"}, "option '-mute' takes no value", false},
      {{"--window=yes"}, "option '--window' takes no value", false},
      {{"-window-id", "nope"}, "option '-window-id': bad value 'nope'", false},
      {{"-bogus"}, "unknown option '-bogus'", true},
      {{"--colour=red"}, "unknown option '--colour=red'", true},
      {{"stray"}, "unexpected argument 'stray'", true},
      // The first fault is the one said, and nothing after it counts.
      {{"-speed", "3", "-nope", "-tempo", "1"}, "unknown option '-nope'", true},
  };
  for (const Case& c : cases) {
    // The arguments joined by spaces, used in the failure messages to tell which case went wrong.
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    std::vector<std::string> errors;
    const SaverOptions options = ParseOptions(c.arguments, nullptr, errors);
    // This must be an ASSERT: the checks below read errors[0], which does not exist when the list
    // is empty.
    ASSERT_EQ(errors.size(), 1u) << shown;
    EXPECT_NE(errors[0].find(c.line), std::string::npos) << shown << "-> " << errors[0];
    EXPECT_EQ(options.usage, c.usage) << shown;
    EXPECT_EQ(errors[0].find('\n'), std::string::npos) << shown;
  }
  std::vector<std::string> errors;
  // The window variable is parsed even with no arguments at all, and a bad value is refused like a
  // bad option, in a line that names the variable.
  ParseOptions({}, "garbage", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("XSCREENSAVER_WINDOW"), std::string::npos);
}

// The '=' form takes the same values as the separate one, for every option with a value.
TEST(SaverOptionsTest, EveryValueOptionTakesItsValueAfterAnEqualsSign) {
  std::vector<std::string> errors;
  // The file name out=1.wav holds an equals sign itself, so the split has to be at the first one:
  // "--audio-file" and "out=1.wav". The constant likewise keeps its leading dash after the sign.
  // The two flags at the end show that parsing goes on normally after the joined forms.
  const SaverOptions options =
      ParseOptions({"--ini=a.ini", "-palettes=p.bin", "--soundfont=s.sf2", "--audio-file=out=1.wav",
                    "--seconds=2", "-window-id=0x400007", "-constant=-0.8+0.156i", "--algorithm=6",
                    "-palette=12", "-speed=20", "-instrument=127", "-tempo=130", "-fps", "-h"},
                   nullptr, errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(options.ini, "a.ini");
  EXPECT_EQ(options.palettes, "p.bin");
  EXPECT_EQ(options.soundfont, "s.sf2");
  EXPECT_EQ(options.audioFile, "out=1.wav");
  EXPECT_EQ(options.seconds, 2.0);
  EXPECT_EQ(options.windowId, 0x400007u);
  EXPECT_TRUE(options.fps);
  EXPECT_TRUE(options.help);
  SaverSettings s;
  saver::ApplyOverrides(options, s, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.juliaConstant.re, -0.8);
  EXPECT_EQ(s.coloringAlgorithm, 6);
  EXPECT_EQ(s.paletteIndex, 12);
  EXPECT_EQ(s.redrawSpeed, 20);
  EXPECT_EQ(s.instrument, 127);
  EXPECT_EQ(s.masterTempo, 130);
  for (const saver::OptionRow& row : saver::OptionTable()) {
    // An empty value text marks a row as a flag; it has no value to leave out, so it is skipped.
    if (*row.value == '\0') continue;
    errors.clear();
    // Nothing after the sign must count as a missing value for each of these rows, including those
    // that take a file name, where an empty text could otherwise pass as a name.
    ParseOptions({std::string("--") + row.name + "="}, nullptr, errors);
    EXPECT_EQ(errors.size(), 1u) << row.name << ": an empty value is refused";
  }
}

TEST(SaverOptionsTest, SurfaceChoice) {
  // One way of choosing the surface. The environment member is what ParseOptions receives as the
  // window variable: null for unset, and an empty text gives the same full screen as null.
  struct Case {
    std::vector<std::string> arguments;
    const char* environment;
    Surface surface;
    // Empty when no window was named. With -root alone the surface is still foreignWindow, so code
    // that uses the surface cannot assume that an id is present and has to look at root as well.
    std::optional<std::uint64_t> windowId;
    bool root;
  };
  // The same variable, 0x200001, gives three outcomes: its own window when no option is given,
  // window 77 when -window-id names one, and no foreign window under --window. With -root the id
  // comes from the variable and root stays true.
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
  // Decimal and hexadecimal are both read, with either case of the prefix and of the digits: 0xfF
  // is 15 * 16 + 15 = 255.
  EXPECT_EQ(saver::ParseWindowId("12"), 12u);
  EXPECT_EQ(saver::ParseWindowId("0xfF"), 255u);
  EXPECT_EQ(saver::ParseWindowId("0X10"), 16u);
  // The whole text has to be a number: no sign, no leading space, no trailing letters and no bare
  // prefix. Zero is refused although it is a number, and the twenty nines exceed the largest
  // 64-bit value, about 1.8e19, so they must be refused instead of wrapping round to some other
  // window.
  for (const char* bad :
       {"", "0", "0x", "-5", "+5", " 5", "12abc", "0x1g", "99999999999999999999"}) {
    EXPECT_EQ(saver::ParseWindowId(bad), std::nullopt) << bad;
  }
}

TEST(SaverOptionsTest, SecondsAreTakenToTheMillisecondForAtMostAYear) {
  // The upper limit is a leap year: 366 * 86400 = 31622400 seconds, accepted here, while one
  // millisecond more is refused above. Leading zeros do not mean octal, and the digit before the
  // point may be left out.
  const std::pair<const char*, double> cases[] = {
      {"0.001", 0.001}, {".5", 0.5}, {"2.25", 2.25}, {"007", 7.0}, {"31622400", 31622400.0}};
  for (const auto& [text, seconds] : cases) {
    std::vector<std::string> errors;
    const SaverOptions options = ParseOptions({"--seconds", text}, nullptr, errors);
    EXPECT_TRUE(errors.empty()) << text;
    // Compared exactly, not within a tolerance: the parsed value has to be the same double as the
    // literal, for 0.001 too.
    EXPECT_EQ(options.seconds, seconds) << text;
  }
}

TEST(SaverOptionsTest, FaceOptions) {
  std::vector<std::string> errors;
  // The same face options as in the equals-sign test, here with each value as an argument of its
  // own.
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
}

// Every name of every row, in every spelling, reaches that row: one dash or
// two, a flag with '=' refused in its own name, a value with '=' taken whole.
TEST(SaverOptionsTest, EveryRowIsReachedByEachOfItsNames) {
  for (const saver::OptionRow& row : saver::OptionTable()) {
    std::vector<std::string> names = {row.name};
    // The second name is optional, and null when a row has none.
    if (row.alias != nullptr) names.push_back(row.alias);
    for (const std::string& name : names) {
      for (const char* dashes : {"-", "--"}) {
        const std::string option = dashes + name;
        std::vector<std::string> errors;
        if (*row.value == '\0') {
          ParseOptions({option}, nullptr, errors);
          EXPECT_TRUE(errors.empty()) << option;
          errors.clear();
          ParseOptions({option + "=1"}, nullptr, errors);
          ASSERT_EQ(errors.size(), 1u) << option;
          // The whole line is compared, so the message has to repeat the dashes and the name as
          // they were typed, not the row's preferred spelling.
          EXPECT_EQ(errors[0], "option '" + option + "' takes no value");
          continue;
        }
        // A value no row takes: refused with the row's own name, so the row was found.
        ParseOptions({option + "=\x7f"}, nullptr, errors);
        // The joined and the separate form share one list, and the loop looks at whatever lines
        // are in it; what counts is that none of them calls the option unknown.
        ParseOptions({option, "\x7f"}, nullptr, errors);
        for (const std::string& error : errors) {
          EXPECT_EQ(error.find("unknown option"), std::string::npos) << error;
        }
        errors.clear();
        // Here the option is the last argument, so there is nothing to take as its value. The
        // message ends with the row's own value word, as in "option '--seconds' needs a value N".
        ParseOptions({option}, nullptr, errors);
        ASSERT_EQ(errors.size(), 1u) << option;
        EXPECT_EQ(errors[0], "option '" + option + "' needs a value " + row.value);
      }
    }
  }
}

// The settings' options are the settings table's: each integer row's option
// takes exactly the row's range, and each flag's options set and clear it.
TEST(SaverOptionsTest, SettingOptionsFollowTheSettingsTable) {
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    // Some settings may have no command line option; those rows have nothing to test here.
    if (row.faces.option == nullptr) continue;
    SCOPED_TRACE(row.key);
    const std::string option = std::string("-") + row.faces.option;
    std::vector<std::string> errors;
    if (row.kind == SettingKind::integer) {
      // The limits are widened to long long so that the loop further down can step one past either
      // of them without overflowing an int.
      for (const long long value :
           {static_cast<long long>(row.minimum), static_cast<long long>(row.maximum)}) {
        const SaverSettings s = SettingsFrom({option, std::to_string(value)}, errors);
        EXPECT_TRUE(errors.empty()) << value;
        // The row holds a pointer to the member it describes, so this reads exactly the setting
        // that the option should have changed.
        EXPECT_EQ(s.*row.number, value);
      }
      // One below the minimum and one above the maximum: for -speed, whose highest value is 20,
      // the second is 21.
      for (const long long value : {row.minimum - 1LL, row.maximum + 1LL}) {
        errors.clear();
        ParseOptions({option, std::to_string(value)}, nullptr, errors);
        EXPECT_EQ(errors.size(), 1u) << value;
      }
    } else if (row.kind == SettingKind::flag) {
      SaverSettings start;
      // Each direction starts from the opposite value, so an option that did nothing would fail.
      start.*row.flag = false;
      EXPECT_TRUE(SettingsFrom({option}, errors, start).*row.flag);
      start.*row.flag = true;
      // A flag row that has an option needs a falseOption too, since it is joined to a string here
      // and a null pointer would be undefined behaviour.
      EXPECT_FALSE(SettingsFrom({std::string("-") + row.faces.falseOption}, errors, start).*
                   row.flag);
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST(SaverOptionsTest, HelpNamesEveryOption) {
  const std::string help = saver::HelpText();
  for (const saver::OptionRow& row : saver::OptionTable()) {
    // For a row with a value the name must be followed by a space, which keeps it from matching
    // the start of a longer name.
    EXPECT_NE(help.find(std::string("-") + row.name + (*row.value ? " " : "")), std::string::npos)
        << row.name;
    // Its line, as the row writes it: its dashes, a second name, its value, its meaning.
    std::string form = std::string(row.twoDashes ? "--" : "-") + row.name;
    // The second name comes first and is written with a single dash, even when the main name has
    // two.
    if (row.alias != nullptr) form = std::string("-") + row.alias + ", " + form;
    if (*row.value != '\0') form += std::string(" ") + row.value;
    // The newline and the two spaces tie the match to the start of a help line, so a mention of
    // the option inside another line's text does not count.
    const std::size_t at = help.find("\n  " + form + " ");
    ASSERT_NE(at, std::string::npos) << form;
    const std::size_t end = help.find('\n', at + 1);
    const std::string line = help.substr(at + 1, end - at - 1);
    // Comparing just the tail of the line leaves the padding between the form and its meaning free
    // to change.
    EXPECT_EQ(line.substr(line.size() - std::string(row.meaning).size()), row.meaning) << line;
  }
}

TEST(SaverFilesTest, SettingsFileIsReadWithTheSaversRules) {
  const std::string path = testing::TempDir() + "saver_options_test.ini";
  {
    // The inner block closes the stream, which puts the text on disk before LoadSettings opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    // The same key stands in two sections, and the 2 under [Other] must be ignored. The value that
    // counts has a space before it, is hexadecimal and ends in a carriage return: 0x0c gives 12.
    out << "[Other]\r\nRedraw Speed=2\r\n[Tessivar]\r\nRedraw Speed= 0x0c\r\nMute=0\r\n";
  }
  std::vector<std::string> errors;
  const SaverSettings s = saver::LoadSettings(path, errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(s.redrawSpeed, 12);
  EXPECT_FALSE(s.mute);
  std::remove(path.c_str());

  // The file has just been removed, so this load must fall back to the defaults.
  EXPECT_EQ(saver::LoadSettings(path, errors).redrawSpeed, SaverSettings{}.redrawSpeed);
  EXPECT_TRUE(errors.empty()) << "a missing file is no error";
  {
    std::ofstream out(path, std::ios::binary);
    // The valid speed comes first and is followed by 1048577 semicolons, more than a mebibyte. The
    // file is refused as a whole: the 3 is not taken even though it stands at the start.
    out << "[Tessivar]\nRedraw Speed=3\n" << std::string((1 << 20) + 1, ';');
  }
  EXPECT_EQ(saver::LoadSettings(path, errors).redrawSpeed, SaverSettings{}.redrawSpeed);
  EXPECT_EQ(errors.size(), 1u);
  std::remove(path.c_str());
  errors.clear();
  // The path exists but is not a readable file, so unlike a missing file it is reported.
  saver::LoadSettings(testing::TempDir(), errors);  // a directory
  EXPECT_EQ(errors.size(), 1u);
}

TEST(SaverFilesTest, UserSettingsPathFollowsXdgConfigHome) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string keep = saved ? saved : "";
  const char* savedHome = std::getenv("HOME");
  const std::string keepHome = savedHome ? savedHome : "";
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(plumbing::UserSettingsPath(), "/tmp/cfg/quorvane/qvrn.ini");
  // A relative XDG_CONFIG_HOME is passed over, and the path is built from HOME with .config added.
  // The variables change between calls, so UserSettingsPath has to read them each time and must
  // not keep an earlier answer.
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(plumbing::UserSettingsPath(), "/home/someone/.config/quorvane/qvrn.ini");
  // No HOME, or a relative one: the password database's home, never the
  // current directory.
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // The path is copied into a string of its own, since getpwuid returns storage that a later call
  // may overwrite.
  const std::string fromDatabase = std::string(entry->pw_dir) + "/.config/quorvane/qvrn.ini";
  unsetenv("HOME");
  EXPECT_EQ(plumbing::UserSettingsPath(), fromDatabase);
  setenv("HOME", "", 1);
  EXPECT_EQ(plumbing::UserSettingsPath(), fromDatabase);
  setenv("HOME", ".", 1);
  EXPECT_EQ(plumbing::UserSettingsPath(), fromDatabase);
  setenv("HOME", keepHome.c_str(), 1);
  // Unset and empty are told apart, so a variable that did not exist before the test is removed
  // again for the tests that follow.
  if (saved) {
    setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(SaverFilesTest, MissingPaletteGivesTheGreyRampAndOneLine) {
  std::vector<std::string> errors;
  const Palette palette = saver::LoadPalette("/nonexistent/palettes.bin", 0, errors);
  // In the grey ramp, entry n has n in all three colour bytes and zero in the top one: 200 is
  // 0xC8, hence 0x00C8C8C8.
  EXPECT_EQ(palette[200], 0x00C8C8C8u);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("grey"), std::string::npos);
}

// The picture of any window fits in kMaxPicturePixels and keeps the window's
// shape; a window that fits is drawn at its own size.
TEST(PictureSizeTest, HugeWindowsAreRenderedSmallerInTheirShape) {
  using saver::FitPicture;
  using saver::kMaxPicturePixels;
  EXPECT_EQ(FitPicture(1920, 1080), (saver::PictureSize{1920, 1080}));
  EXPECT_EQ(FitPicture(7680, 4320), (saver::PictureSize{7680, 4320}));
  // Zero and negative sides are raised to 1, so a caller gets a picture of at least one pixel.
  EXPECT_EQ(FitPicture(0, -5), (saver::PictureSize{1, 1}));
  const std::pair<int, int> huge[] = {
      {32767, 32767},          {8192, 8192}, {32767, 1}, {1, 32767}, {32767, 2000}, {7681, 4320},
      {2147483647, 2147483647}};
  for (const auto& [width, height] : huge) {
    const saver::PictureSize size = FitPicture(width, height);
    // Both sides are widened before multiplying; as an int, the product of two large sides would
    // overflow.
    EXPECT_LE(static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height),
              kMaxPicturePixels)
        << width << "x" << height;
    // Shrinking a window one pixel high must not round that side down to nothing.
    EXPECT_GE(size.width, 1);
    EXPECT_GE(size.height, 1);
    EXPECT_LE(size.width, width);
    EXPECT_LE(size.height, height);
    // Very thin windows are left out: with a side of one pixel, rounding distorts the shape, and
    // 32767 by 1 has too few pixels to come near the limit.
    if (width > 100 && height > 100) {
      EXPECT_NEAR(static_cast<double>(size.width) / size.height,
                  static_cast<double>(width) / height, 0.01)
          << width << "x" << height;
      // The picture must also use more than 99 percent of the pixels allowed, so scaling by a
      // cruder step, such as halving both sides, would not do.
      EXPECT_GT(static_cast<std::uint64_t>(size.width) * size.height, kMaxPicturePixels * 99 / 100);
    }
  }
}

}  // namespace

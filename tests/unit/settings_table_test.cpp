#include "base/settings_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "platform/portable/ini_file.h"

namespace {

SettingsSource SourceOf(const ini::TextProfile& profile) {
  return {[&profile](const char* key, int value) { return profile.ReadInt(key, value); },
          [&profile](const char* key, const char* value) { return profile.ReadText(key, value); }};
}

SaverSettings Read(const std::string& ini) {
  const ini::TextProfile profile(ini, kDefaultSection);
  SaverSettings s;
  ReadSettings(SourceOf(profile), s);
  return s;
}

bool SameBits(const ViewWindow& a, const ViewWindow& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The settings file text of every key a whole file holds: the ten, then the extensions.
std::string FileText(SaverSettings s) {
  std::string text = std::string("[") + kDefaultSection + "]\r\n";
  for (const SettingEntry& e : SettingsForSave(s))
    text += std::string(e.key) + "=" + e.value + "\r\n";
  for (const SettingEntry& e : ExtensionsForSave(s))
    text += std::string(e.key) + "=" + e.value + "\r\n";
  return text;
}

// A view 32 zooms deep, as the page holds it: a width far below 1e-8.
ViewWindow DeepView() {
  ViewWindow w;
  const double re = -0.7436438870371587;
  const double im = 0.1318259042053119;
  const double half = std::ldexp(1.575, -32);
  w.reMin = re - half;
  w.reMax = re + half;
  w.imMin = im - half * 1.1 / 1.575;
  w.imMax = im + half * 1.1 / 1.575;
  return w;
}

TEST(SettingsTableTest, TheDialogsTenComeFirstAndEveryRefinedKeyIsOneOfThem) {
  std::set<std::string> keys;
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    const SettingRow& row = SettingRows()[k];
    SCOPED_TRACE(row.key);
    EXPECT_EQ(row.extension, k >= kSettingsKeyCount);
    std::string folded = row.key;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(keys.insert(folded).second) << "keys are told apart without case";
    EXPECT_EQ(FindSetting(folded), &row) << "found as the profile functions find keys";
    if (row.refines != nullptr) {
      const SettingRow* refined = FindSetting(row.refines);
      ASSERT_NE(refined, nullptr);
      EXPECT_FALSE(refined->extension);
      EXPECT_LT(refined, &row) << "read after the key it refines";
    }
  }
}

TEST(SettingsTableTest, ShortestDecimalsReadBackAsTheSameDouble) {
  const double values[] = {
      0.1,  1.0 / 3, -0.7436438870371587, 5e-324, std::numeric_limits<double>::max(),
      -0.0, 1e50,    123456789.125};
  for (const double v : values) {
    const std::string text = ShortestDecimal(v);
    SCOPED_TRACE(text);
    const double back = std::strtod(text.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0);
  }
  EXPECT_EQ(ShortestDecimal(0.1), "0.1");
  EXPECT_EQ(ShortestDecimal(-0.0), "-0");
}

// The exact window applies only while "Julia Window" holds the text that
// saving the exact window writes; anything else reads as if it were absent.
TEST(ExactWindowTest, AppliesOnlyWhileJuliaWindowHoldsItsOwnText) {
  SaverSettings deep;
  deep.viewWindow = DeepView();
  const std::string written = FileText(deep);
  const auto entries = ExtensionsForSave(deep);
  ASSERT_EQ(entries.size(), 1u);
  ASSERT_STREQ(entries[0].key, "Exact Julia Window");
  const std::string exact = entries[0].value;
  const std::string ownText = SettingText(*FindSetting("Julia Window"), deep);
  const std::string otherText = "-0.75000000-0.10000000i,-0.70000000+0.20000000i";

  struct Case {
    const char* what;
    std::string ini;
    bool applied;
  };
  const Case cases[] = {
      {"as written", written, true},
      {"absent", "[Tessivar]\nJulia Window=" + ownText + "\n", false},
      {"matching, keys in any order and case",
       "[tessivar]\nexact julia window = " + exact + "\nJULIA WINDOW=" + ownText + "\n", true},
      {"stale: the dialog saved another window",
       "[Tessivar]\nJulia Window=" + otherText + "\nExact Julia Window=" + exact + "\n", false},
      {"stale: the same view written otherwise",
       "[Tessivar]\nJulia Window=" + ownText + "0\nExact Julia Window=" + exact + "\n", false},
      {"malformed: one corner",
       "[Tessivar]\nJulia Window=" + ownText +
           "\nExact Julia Window=" + exact.substr(0, exact.find(',')) + "\n",
       false},
      {"malformed: trailing text",
       "[Tessivar]\nJulia Window=" + ownText + "\nExact Julia Window=" + exact + "x\n", false},
      {"malformed: no i", "[Tessivar]\nJulia Window=" + ownText + "\nExact Julia Window=1+2,3+4\n",
       false},
      {"malformed: empty", "[Tessivar]\nJulia Window=" + ownText + "\nExact Julia Window=\n",
       false},
      {"not finite: nan",
       "[Tessivar]\nJulia Window=" + ownText + "\nExact Julia Window=nan+0i,1+1i\n", false},
      {"not finite: inf",
       "[Tessivar]\nJulia Window=" + ownText + "\nExact Julia Window=-inf+0i,1+1i\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SaverSettings read = Read(c.ini);
    // Without the exact key the window is what "Julia Window" alone gives.
    const ini::TextProfile profile(c.ini, kDefaultSection);
    SaverSettings plain;
    ReadSetting(*FindSetting("Julia Window"), SourceOf(profile), plain);
    EXPECT_TRUE(SameBits(read.viewWindow, c.applied ? deep.viewWindow : plain.viewWindow));
  }
  // What the user met: the 8-decimal text alone has no width at this depth.
  const ViewWindow flat = Read("[Tessivar]\nJulia Window=" + ownText + "\n").viewWindow;
  EXPECT_EQ(flat.reMin, flat.reMax);
}

TEST(ExactWindowTest, WrittenOnlyWhenTheEightDecimalTextCannotHoldTheView) {
  struct Case {
    const char* what;
    ViewWindow window;
    bool written;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"the home window", ViewWindow{}, false},
      {"eight decimals", {-0.5, -0.25, 0.12345678, 1.0}, false},
      {"nine decimals", {-0.5, -0.25, 0.123456789, 1.0}, true},
      {"32 zooms deep", DeepView(), true},
      {"beyond the saved range", {-1e60, -1.0, 1.0, 1.0}, true},
      {"nan", {nan, -1.0, 1.0, 1.0}, false},
      {"inf", {-inf, -1.0, 1.0, 1.0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverSettings s;
    s.viewWindow = c.window;
    EXPECT_EQ(ExtensionsForSave(s).size(), c.written ? 1u : 0u);
    if (c.written) {
      // The whole file reads back as the very same view.
      EXPECT_TRUE(SameBits(Read(FileText(s)).viewWindow, c.window));
    }
  }
  // Nothing beyond the ten for the defaults: a file of today stays as it is.
  EXPECT_EQ(FileText(SaverSettings{}).find("Exact"), std::string::npos);
}

TEST(ExactWindowTest, CopyingTheKeyAloneLeavesTheWindow) {
  SaverSettings from;
  from.viewWindow = DeepView();
  SaverSettings to;
  CopySetting(*FindSetting("Exact Julia Window"), from, to);
  EXPECT_TRUE(SameBits(to.viewWindow, ViewWindow{}));
}

}  // namespace

TEST(MotionKeysTest, ReadByTheProfilesIntegerRuleAndWrittenOnlyWhenSet) {
  // Loading takes any value, as for the other integer keys: a value out of
  // range reaches the motion layer as it stands, and that layer keeps the
  // still saver for it. Text that is no number reads as 0 (still).
  struct Case {
    const char* ini;
    int motion;
    int speed;
  };
  const Case cases[] = {
      {"[Tessivar]\n", kMotionStill, 10},
      {"[Tessivar]\nMotion=1\nMotion Speed=20\n", kMotionMorph, 20},
      {"[tessivar]\nmotion = 2\nMOTION SPEED=1\n", kMotionDive, 1},
      {"[Tessivar]\nMotion=dive\nMotion Speed=fast\n", 0, 0},
      {"[Tessivar]\nMotion=7\nMotion Speed=-3\n", 7, -3},
      // An empty value reads as an absent one.
      {"[Tessivar]\nMotion=\nMotion Speed=\n", kMotionStill, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    const SaverSettings s = Read(c.ini);
    EXPECT_EQ(s.motion, c.motion);
    EXPECT_EQ(s.motionSpeed, c.speed);
  }
  EXPECT_TRUE(ExtensionsForSave(SaverSettings{}).empty()) << "absent keys stay absent";
  SaverSettings moving;
  moving.motion = kMotionDive;
  moving.motionSpeed = 3;
  const auto entries = ExtensionsForSave(moving);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_STREQ(entries[0].key, "Motion");
  EXPECT_EQ(entries[0].value, "2");
  EXPECT_STREQ(entries[1].key, "Motion Speed");
  EXPECT_EQ(entries[1].value, "3");
  const SaverSettings back = Read(FileText(moving));
  EXPECT_EQ(back.motion, kMotionDive);
  EXPECT_EQ(back.motionSpeed, 3);
}

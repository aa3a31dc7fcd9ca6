#include "platform/portable/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ScratchWindowsDirectory;

std::string Read(const char* section, const char* key, const char* file = "qvrn.ini") {
  char buffer[256];
  platform::ReadProfileText(section, key, "<default>", buffer, sizeof buffer, file);
  return buffer;
}

TEST(ProfileIntTest, LeadingSignAndDigitsRule) {
  struct Case {
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"12", 12},
      {"  12abc", 12},
      {"+7", 7},
      {"-1", -1},
      {"abc", 0},
      {"-", 0},
      // base prefixes, lower case only, as the profile functions read them
      {"0x1F", 31},
      {"0x1f2g", 498},
      {"0X1F", 0},
      {"-0x10", -16},
      {"0b101", 5},
      {"0b2", 0},
      {"0o17", 15},
      {"0O7", 0},
      {"010", 10},
      {"0x", 0},
      {"0xFFFFFFFF", -1},
      {"4294967297", 1},
      {"4294967295", -1},
      {"2147483648", INT32_MIN},
      {"1.9", 1},
      {"\t 5", 5},
      {"- 5", 0},
      // the read goes through a 30-character buffer: digits past 29 characters are cut
      {"000000000000000000000000000012", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini::ParseProfileInt(c.value, 77), c.expected) << "'" << c.value << "'";
  }
  EXPECT_EQ(ini::ParseProfileInt("", 77), 77);
}

TEST(ProfileFileTest, LookupFollowsTheProfileRules) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini",
            "Outside=before any section\r\n"
            "[Other]\r\n"
            "Key=other\r\n"
            "  [ tessivar]  \r\n"  // a section name keeps its inner spaces
            "Key=spaced\r\n"
            "[TESSIVAR]\n"
            "  Spaced Key  =   padded value   \n"
            "Quoted=\"in quotes\"\n"
            "Single='x'\n"
            "Half=\"open\n"
            "Empty=\n"
            "NoEquals\n"
            "Dup=first\n"
            "dup=second\n"
            "; Comment=1\n"
            "[Tessivar]\n"
            "Later=second section of the same name\n");
  EXPECT_EQ(Read("tessivar", "spaced key"), "padded value");
  EXPECT_EQ(Read("Tessivar", "Quoted"), "in quotes");
  EXPECT_EQ(Read("Tessivar", "Single"), "x");
  EXPECT_EQ(Read("Tessivar", "Half"), "\"open");
  EXPECT_EQ(Read("Tessivar", "Empty"), "");
  EXPECT_EQ(Read("Tessivar", "NoEquals"), "<default>");
  EXPECT_EQ(Read("Tessivar", "DUP"), "first");
  EXPECT_EQ(Read("Tessivar", "Comment"), "<default>");
  EXPECT_EQ(Read("Tessivar", "Later"), "<default>");  // only the first section counts
  EXPECT_EQ(Read(" tessivar", "Key"), "spaced");
  EXPECT_EQ(Read("Other", "key"), "other");
  EXPECT_EQ(Read("Missing", "Key"), "<default>");
  EXPECT_EQ(Read("Tessivar", "Quoted", "absent.ini"), "<default>");
  EXPECT_EQ(platform::ReadProfileInt("Tessivar", "Empty", 5, "qvrn.ini"), 5);
  EXPECT_EQ(platform::ReadProfileInt("Tessivar", "Quoted", 5, "qvrn.ini"), 0);
}

TEST(ProfileFileTest, StringValuesAreCutAt255Characters) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini", "[S]\nLong=" + std::string(300, 'x') + "\n");
  char buffer[256];
  EXPECT_EQ(platform::ReadProfileText("S", "Long", "", buffer, sizeof buffer, "qvrn.ini"), 255u);
  EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
}

TEST(ProfileFileTest, WritesReplaceInPlaceAppendAndCreate) {
  ScratchWindowsDirectory dir;
  dir.Write("qvrn.ini",
            "; kept comment\r\n"
            "[Tessivar]\r\n"
            "mute = 0\r\n"
            "\r\n"
            "[Other]\r\n"
            "A=1\r\n");
  EXPECT_TRUE(platform::WriteProfileText("TESSIVAR", "Mute", "1", "qvrn.ini"));
  EXPECT_TRUE(platform::WriteProfileText("Tessivar", "Instrument", "5", "qvrn.ini"));
  EXPECT_TRUE(platform::WriteProfileText("New", "Key", "v", "qvrn.ini"));
  EXPECT_EQ(dir.Read("qvrn.ini"),
            "; kept comment\r\n"
            "[Tessivar]\r\n"
            "Mute=1\r\n"
            "Instrument=5\r\n"
            "\r\n"
            "[Other]\r\n"
            "A=1\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  EXPECT_TRUE(platform::WriteProfileText("S", "K", "v", "fresh.ini"));
  EXPECT_EQ(dir.Read("fresh.ini"), "[S]\r\nK=v\r\n");
  EXPECT_FALSE(platform::WriteProfileText("S", "K", "v", "no/such/dir/x.ini"));
}

}  // namespace

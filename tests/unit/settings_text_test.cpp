#include "base/settings_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "base/settings_table.h"

namespace {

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

// The page finds a setting by its page name and builds its link from the
// letters in place order; two rows sharing one would lose a setting there.
TEST(SettingsTableTest, EachRowHasItsOwnPageNameLinkLetterAndPlace) {
  std::set<std::string> names;
  std::set<std::string> letters;
  std::set<int> places;
  for (std::size_t k = 0; k < kSettingRowCount; ++k) {
    // A refining key holds a field of the key it refines: the page's link
    // holds that field's doubles exactly already.
    if (SettingRows()[k].refines != nullptr) continue;
    const SettingFaces& faces = SettingRows()[k].faces;
    SCOPED_TRACE(SettingRows()[k].key);
    ASSERT_NE(faces.pageName, nullptr);
    EXPECT_TRUE(names.insert(faces.pageName).second);
    ASSERT_NE(faces.linkLetter, nullptr);
    EXPECT_EQ(std::strlen(faces.linkLetter), 1u);
    EXPECT_TRUE(letters.insert(faces.linkLetter).second);
    EXPECT_TRUE(places.insert(faces.linkPlace).second);
  }
  // The places run 0, 1, ... with no gap.
  EXPECT_EQ(*places.begin(), 0);
  EXPECT_EQ(*places.rbegin(), static_cast<int>(places.size()) - 1);
}

}  // namespace

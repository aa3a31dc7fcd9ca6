/*
 * Checks the parser that turns palette text, one palette a line with a name, a colon and colour
 * stops, into 256 entries, and the encoder that lays them out as a palette file. Bad text must
 * throw a cli::Failure that names its place. The last test runs the shipped palettes through the
 * same parser and measures their smoothness.
 */
#include "tools/palette_source.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tools/cli.h"

namespace {

// Returned as a signed int so that two channels can be subtracted either way round. For 0xff8000,
// shift 8 gives 0x80, or 128.
int Channel(std::uint32_t rgb, int shift) { return static_cast<int>((rgb >> shift) & 0xFF); }

TEST(PaletteSourceTest, StopsAreExactAndTheGradientWrapsToTheFirstStop) {
  const auto palettes = cli::ParsePaletteSource("# comment\n\nTwo: 0 #000000, 128 #ff8000\n", "t");
  ASSERT_EQ(palettes.size(), 1u);
  EXPECT_EQ(palettes[0].name, "Two");
  const Palette& p = palettes[0].palette;
  EXPECT_EQ(p[0], 0x000000u);
  EXPECT_EQ(p[128], 0xff8000u);
  EXPECT_EQ(p[64], 0x804000u);   // half way up, rounded
  EXPECT_EQ(p[192], 0x804000u);  // half way back down to stop 0 at 256
  EXPECT_EQ(p[255] >> 24, 0u);   // the fourth byte stays 0
  const std::vector<unsigned char> file = cli::EncodePaletteFile(palettes);
  ASSERT_EQ(file.size(), 4u + 1024u);
  EXPECT_EQ(file[0], 1);
  // Entry 128 starts at byte 4 + 4 * 128 = 516, after the count, and is stored lowest byte first.
  EXPECT_EQ(file[4 + 4 * 128 + 0], 0x00);  // blue
  EXPECT_EQ(file[4 + 4 * 128 + 1], 0x80);  // green
  EXPECT_EQ(file[4 + 4 * 128 + 2], 0xff);  // red
}

TEST(PaletteSourceTest, BadLinesNameTheirPlace) {
  const char* bad[] = {
      "NoColon 0 #000000\n",
      "Name: 0 #00000\n",
      "Name: 300 #000000\n",
      "Name: 10 #000000, 5 #ffffff\n",
      "Name: 0 #00000g\n",
      ":0 #000000\n",
      "Name:\n",
      "# only comments\n",
  };
  for (const char* text : bad) {
    try {
      cli::ParsePaletteSource(text, "src.txt");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const cli::Failure& failure) {
      // rfind from position 0 is a starts-with test; only the source's name is checked here, not
      // the line number.
      EXPECT_EQ(failure.message.rfind("src.txt", 0), 0u) << failure.message;
    }
  }
}

TEST(PaletteSourceTest, ThePaletteAfterTheLastOneAFileHoldsIsRefusedWhereItStands) {
  std::string text;
  for (std::size_t i = 0; i < cli::kMaxPalettes; ++i) text += "P: 0 #000000\n";
  EXPECT_EQ(cli::ParsePaletteSource(text, "src.txt").size(), 2048u);
  // Comments and blank lines after the last palette are no palettes.
  EXPECT_EQ(cli::ParsePaletteSource(text + "# end\n\n", "src.txt").size(), 2048u);
  try {
    cli::ParsePaletteSource(text + "\nOne more: 0 #ffffff\n" + text, "src.txt");
    ADD_FAILURE() << "accepted 2049 palettes";
  } catch (const cli::Failure& failure) {
    EXPECT_EQ(failure.message,
              "src.txt:2050: more palettes than a palette file holds (at most 2048)");
  }
}

// The palettes we ship must cycle without a visible seam.
TEST(PaletteSourceTest, ShippedPalettesAreManyAndSmoothAllRoundTheCycle) {
  std::ifstream in(std::string(QUORVANE_SOURCE_DIR) + "/resources/palettes.txt");
  std::stringstream text;
  text << in.rdbuf();
  // A file that did not open leaves the stream failed, so this stops before empty text is parsed.
  ASSERT_TRUE(in) << "cannot read resources/palettes.txt";
  const auto palettes = cli::ParsePaletteSource(text.str(), "palettes.txt");
  EXPECT_GE(palettes.size(), 24u);
  for (const auto& named : palettes) {
    if (named.name == "Zebra") continue;  // stripes on purpose
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t a = named.palette[i];
      // The modulo pairs entry 255 with entry 0, so the seam is held to the same limit as the
      // rest.
      const std::uint32_t b = named.palette[(i + 1) % 256];
      for (int shift = 0; shift < 24; shift += 8) {
        // With at most 32 a step, a channel needs at least 8 entries to go from 0 to 255.
        ASSERT_LE(std::abs(Channel(a, shift) - Channel(b, shift)), 32)
            << named.name << " entry " << i;
      }
    }
  }
}

}  // namespace

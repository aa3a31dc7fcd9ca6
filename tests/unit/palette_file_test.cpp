/*
 * Checks how palette files are read: a four-byte count, then blocks of 1024 bytes, 256 entries of
 * four bytes each. The fixture installs such a file in a scratch Windows directory, and the
 * readers are run on it by path and on the same bytes in memory. Loading by index goes through
 * global state: the index is taken from saverSettings and the result lands in renderState.palette,
 * so both are reset around each test.
 */
#include "render/palette_file.h"
#include "explorer/module/palette_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::MarkedPalette;
using testing_support::PaletteFileBytes;
using testing_support::ScratchWindowsDirectory;

std::string Bytes(const std::vector<unsigned char>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The palette expected in block k: the marked one rotated by k, so a read from the wrong block is
// noticed. For k = 2, entry 0 is marked[2] and entry 255 is marked[1]. k must not be negative, or
// the index would be too.
Palette Shifted(int k) {
  const Palette marked = MarkedPalette();
  Palette p;
  for (int i = 0; i < 256; ++i) p[i] = marked[(i + k) % 256];
  return p;
}

class PaletteFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    LoadSettings();  // builds the palette path inside the scratch directory
  }
  void TearDown() override { testing_support::ResetModuleState(); }
  void Install(const std::string& bytes) { dir_.Write("System32/palettes.bin", bytes); }
  // LoadPalette takes no index, so it is set in the global settings first.
  bool LoadIndex(int index) {
    saverSettings.paletteIndex = index;
    return LoadPalette();
  }

  // As a member it exists before SetUp runs LoadSettings, and it outlives the reset in TearDown.
  ScratchWindowsDirectory dir_;
};

TEST_F(PaletteFileTest, SaverLoadsOnlyAWholeBlockInsideTheCount) {
  struct Case {
    std::int32_t count;
    int blocks;
    std::string trailing;
    int index;
    bool loads;
  };
  const Case cases[] = {
      {3, 3, "", 0, true},
      {3, 3, "", 2, true},
      {3, 3, "", 3, false},  // one past the last palette
      {3, 3, "", -1, false},
      {0, 1, "", 0, false},  // a count of 0 holds nothing, whatever follows
      {-2, 1, "", 0, false},
      {5, 2, "", 1, true},  // count larger than the blocks: a whole block still loads
      {5, 2, "", 2, false},
      {5, 2, std::string(1023, 'z'), 2, false},  // the wanted block ends early
      {2, 2, std::string(100, 'z'), 1, true},    // bytes after the last block are ignored
      {INT_MAX, 1, "", INT_MAX - 1, false},      // a huge index skips past the end safely
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " index " << c.index);
    // Count and blocks are set apart so that they can disagree. With count 5 and 2 blocks the file
    // has 4 + 2 * 1024 = 2052 bytes: block 1 ends exactly there, while block 2 would need 3076,
    // and 1023 trailing bytes leave it one short.
    const std::string bytes = Bytes(PaletteFileBytes(c.count, c.blocks)) + c.trailing;
    Install(bytes);
    EXPECT_EQ(LoadIndex(c.index), c.loads);
    // Fatal, because the pointer is dereferenced below.
    ASSERT_NE(renderState.palette, nullptr);  // the block exists whatever happened
    // The same bytes held in memory (the tool's read) give the same answer.
    Palette fromMemory{};
    EXPECT_EQ(ReadPaletteBlock(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                               c.index, fromMemory),
              c.loads);
    if (c.loads) {
      EXPECT_EQ(*renderState.palette, Shifted(c.index));
      EXPECT_EQ(fromMemory, Shifted(c.index));
    }
  }
}

TEST_F(PaletteFileTest, MissingOrTruncatedFileFailsAndGreyRampFillsTheSameBlock) {
  EXPECT_FALSE(LoadIndex(0));
  // The literal turns into a string only up to its first zero byte, so one byte is written, short
  // of the four-byte count.
  Install("\x01\x00");  // ends inside the count
  EXPECT_FALSE(LoadIndex(0));
  // Kept to show that the grey ramp is written into the block already there, even after failed
  // loads, and not into a new one.
  const Palette* block = renderState.palette;
  MakeGreyPalette();
  EXPECT_EQ(renderState.palette, block);
  EXPECT_EQ((*block)[0], 0x00000000u);
  EXPECT_EQ((*block)[1], 0x00010101u);
  EXPECT_EQ((*block)[255], 0x00FFFFFFu);
}

TEST_F(PaletteFileTest, EntryBytesAreBlueGreenRedFourth) {
  // The explicit length keeps the zero bytes, which would otherwise end the string.
  std::string bytes("\x01\x00\x00\x00", 4);
  bytes += std::string("\x10\x20\x30\x00", 4) + std::string(1020, '\0');
  Install(bytes);
  ASSERT_TRUE(LoadIndex(0));
  EXPECT_EQ((*renderState.palette)[0], 0x00302010u);  // red 48, green 32, blue 16
}

TEST_F(PaletteFileTest, ReadAllListsTheWholeBlocksOnly) {
  std::vector<std::unique_ptr<Palette>> palettes;
  // The count claims 5, but three blocks and a half follow, so three palettes are expected.
  const std::string bytes = Bytes(PaletteFileBytes(5, 3)) + std::string(512, 'z');
  Install(bytes);
  ASSERT_TRUE(ReadAllPalettes(paletteFilePath.c_str(), palettes));
  ASSERT_EQ(palettes.size(), 3u);
  EXPECT_EQ(*palettes[2], Shifted(2));
  std::vector<std::unique_ptr<Palette>> fromMemory;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_TRUE(ReadAllPalettes(data, bytes.size(), fromMemory));
  ASSERT_EQ(fromMemory.size(), 3u);
  EXPECT_EQ(*fromMemory[2], Shifted(2));
  fromMemory.clear();
  // One byte short of the first whole block: with no palette to list, the read reports failure.
  EXPECT_FALSE(ReadAllPalettes(data, 4 + 1023, fromMemory));

  // Emptied so that the last check shows the failed reads added nothing.
  palettes.clear();
  Install(Bytes(PaletteFileBytes(0, 2)));
  EXPECT_FALSE(ReadAllPalettes(paletteFilePath.c_str(), palettes));
  Install(Bytes(PaletteFileBytes(1, 0)) + std::string(1023, 'z'));
  EXPECT_FALSE(ReadAllPalettes(paletteFilePath.c_str(), palettes));
  EXPECT_FALSE(ReadAllPalettes((dir_.path() / "absent.bin").string().c_str(), palettes));
  EXPECT_TRUE(palettes.empty());
}

TEST(PaletteItemTextTest, LowerCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(PaletteItemText(0), "0");
  EXPECT_EQ(PaletteItemText(9), "9");
  EXPECT_EQ(PaletteItemText(10), "a");
  EXPECT_EQ(PaletteItemText(15), "f");
  EXPECT_EQ(PaletteItemText(16), "10");
  EXPECT_EQ(PaletteItemText(255), "ff");
}

}  // namespace

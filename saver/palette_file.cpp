/*
 * Reads palettes from a binary file and holds the saver's current one. Both readers open the file,
 * take its count and then walk the blocks in order, with no seeking. saverPalette owns the current
 * block while renderState.palette merely points at it, so the functions that replace or free the
 * block also update that pointer.
 */
#include "saver/palette_file.h"

#include <cstdio>

#include "platform/platform.h"
#include "saver/image_pipeline.h"
#include "saver/settings.h"

std::unique_ptr<Palette> saverPalette;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Built byte by byte, so the result does not depend on the processor's byte order: 02 01 00 00
// gives 258.
bool ReadCount(std::FILE* file, std::int32_t& count) {
  unsigned char bytes[4];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  count = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

// The whole block is read before the palette is touched, so a short one leaves it unchanged. The
// bytes 10 20 30 00 (hexadecimal) become 0x00302010.
bool ReadBlock(std::FILE* file, Palette& palette) {
  unsigned char bytes[kPaletteBlockSize];
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const unsigned char* e = bytes + 4 * i;
    palette[i] = static_cast<std::uint32_t>(e[0]) | static_cast<std::uint32_t>(e[1]) << 8 |
                 static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[3]) << 24;
  }
  return true;
}

// Skips blocks by reading: no offset arithmetic that a large index could overflow.
bool SkipBlocks(std::FILE* file, std::int32_t blocks) {
  unsigned char scratch[kPaletteBlockSize];
  for (std::int32_t k = 0; k < blocks; ++k) {
    if (std::fread(scratch, 1, sizeof scratch, file) != sizeof scratch) return false;
  }
  return true;
}

}  // namespace

bool ReadPaletteBlock(const char* path, int paletteIndex, Palette& palette) {
  File file(platform::OpenBinaryForReading(path));
  if (!file) return false;
  std::int32_t count = 0;
  if (!ReadCount(file.get(), count)) return false;
  // A zero or negative count refuses every index here.
  if (paletteIndex < 0 || paletteIndex >= count) return false;
  // Index 2 skips 2048 bytes after the count, so its block starts at byte 2052.
  return SkipBlocks(file.get(), paletteIndex) && ReadBlock(file.get(), palette);
}

bool ReadAllPalettes(const char* path, std::vector<std::unique_ptr<Palette>>& palettes) {
  File file(platform::OpenBinaryForReading(path));
  if (!file) return false;
  std::int32_t count = 0;
  if (!ReadCount(file.get(), count)) return false;
  // The vector may already hold palettes; success means that this call added some.
  const std::size_t before = palettes.size();
  // Blocks are allocated one at a time, so a count larger than the file reserves no memory ahead.
  for (std::int32_t k = 0; k < count; ++k) {
    auto block = std::make_unique<Palette>();
    if (!ReadBlock(file.get(), *block)) break;
    palettes.push_back(std::move(block));
  }
  return palettes.size() > before;
}

bool LoadPalette() {
  // This frees the old block, so the render pointer must be moved at once. When the read fails,
  // the fresh block stays current.
  saverPalette = std::make_unique<Palette>();
  renderState.palette = saverPalette.get();
  return ReadPaletteBlock(paletteFilePath.c_str(), saverSettings.paletteIndex, *saverPalette);
}

Palette GreyPalette() {
  Palette grey;
  for (std::uint32_t i = 0; i < grey.size(); ++i) grey[i] = i | i << 8 | i << 16;
  return grey;
}

// An existing block is overwritten in place, which keeps pointers to it valid.
void MakeGreyPalette() {
  if (!saverPalette) {
    saverPalette = std::make_unique<Palette>();
    renderState.palette = saverPalette.get();
  }
  *saverPalette = GreyPalette();
}

void ReleasePalette() {
  // Compared before the reset, while the address is still known; a pointer to some other palette
  // is kept.
  if (renderState.palette == saverPalette.get()) renderState.palette = nullptr;
  saverPalette.reset();
}

// 26 gives "1a".
std::string PaletteItemText(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(k));
  return text;
}

/*
 * Decodes palettes from an open file or a memory buffer through one byte reader, so both inputs
 * share the same parsing. The public overloads build a source and hand it on; the count is taken
 * first, then blocks in file order, because the source only moves forward. The grey ramp and the
 * list text at the end need no input.
 */
#include "render/palette_file.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Palette bytes from an open file or from memory, read front to back.
class ByteSource {
 public:
  explicit ByteSource(std::FILE* file) : file_(file) {}
  ByteSource(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

  // Exactly count bytes, or false when the input ends first.
  bool Read(unsigned char* out, std::size_t count) {
    if (file_) return std::fread(out, 1, count, file_) == count;
    // Compares with what is left rather than adding to at_, which could overflow; at_ never passes
    // size_, so the subtraction cannot wrap. A short read uses up the rest, as it does with a
    // file.
    if (size_ - at_ < count) {
      at_ = size_;
      return false;
    }
    std::memcpy(out, data_ + at_, count);
    at_ += count;
    return true;
  }

 private:
  std::FILE* file_ = nullptr;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
};

bool ReadCount(ByteSource& source, std::int32_t& count) {
  unsigned char bytes[4];
  if (!source.Read(bytes, sizeof bytes)) return false;
  // Widened to unsigned before shifting, so a high top byte is well defined. Bytes 00 01 00 00
  // give 256; FF FF FF FF give -1, which the callers treat as no palettes.
  count = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  return true;
}

bool ReadBlock(ByteSource& source, Palette& palette) {
  unsigned char bytes[kPaletteBlockSize];
  // A short block leaves palette untouched, since decoding starts only once all bytes are in.
  if (!source.Read(bytes, sizeof bytes)) return false;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const unsigned char* e = bytes + 4 * i;
    // Bytes 10 20 30 00 (hex) become 0x00302010: blue lowest, then green, red and the fourth byte.
    palette[i] = static_cast<std::uint32_t>(e[0]) | static_cast<std::uint32_t>(e[1]) << 8 |
                 static_cast<std::uint32_t>(e[2]) << 16 | static_cast<std::uint32_t>(e[3]) << 24;
  }
  return true;
}

// Skips blocks by reading: no offset arithmetic that a large index could overflow.
bool SkipBlocks(ByteSource& source, std::int32_t blocks) {
  unsigned char scratch[kPaletteBlockSize];
  for (std::int32_t k = 0; k < blocks; ++k) {
    if (!source.Read(scratch, sizeof scratch)) return false;
  }
  return true;
}

bool ReadBlockFrom(ByteSource& source, int paletteIndex, Palette& palette) {
  std::int32_t count = 0;
  if (!ReadCount(source, count)) return false;
  // A zero or negative count refuses every index. Index 3 then skips 3072 bytes and reads the
  // block at byte 3076.
  if (paletteIndex < 0 || paletteIndex >= count) return false;
  return SkipBlocks(source, paletteIndex) && ReadBlock(source, palette);
}

bool ReadAllFrom(ByteSource& source, std::vector<std::unique_ptr<Palette>>& palettes) {
  std::int32_t count = 0;
  if (!ReadCount(source, count)) return false;
  const std::size_t before = palettes.size();
  // The count is only an upper limit and reserves no memory: a count of 5 over two and a half
  // blocks appends two palettes and succeeds.
  for (std::int32_t k = 0; k < count; ++k) {
    auto block = std::make_unique<Palette>();
    if (!ReadBlock(source, *block)) break;
    palettes.push_back(std::move(block));
  }
  // Compared with the size on entry, because the caller's vector may already hold palettes.
  return palettes.size() > before;
}

}  // namespace

bool ReadPaletteBlock(const char* path, int paletteIndex, Palette& palette) {
  File file(platform::OpenBinaryForReading(path));
  if (!file) return false;
  // The source only borrows the handle; file closes it on return.
  ByteSource source(file.get());
  return ReadBlockFrom(source, paletteIndex, palette);
}

bool ReadPaletteBlock(const unsigned char* data, std::size_t size, int paletteIndex,
                      Palette& palette) {
  ByteSource source(data, size);
  return ReadBlockFrom(source, paletteIndex, palette);
}

bool ReadAllPalettes(const char* path, std::vector<std::unique_ptr<Palette>>& palettes) {
  File file(platform::OpenBinaryForReading(path));
  if (!file) return false;
  ByteSource source(file.get());
  return ReadAllFrom(source, palettes);
}

bool ReadAllPalettes(const unsigned char* data, std::size_t size,
                     std::vector<std::unique_ptr<Palette>>& palettes) {
  ByteSource source(data, size);
  return ReadAllFrom(source, palettes);
}

bool ReadPaletteCount(const unsigned char* data, std::size_t size, std::int32_t& count) {
  ByteSource source(data, size);
  return ReadCount(source, count);
}

Palette GreyPalette() {
  Palette grey;
  for (std::uint32_t i = 0; i < grey.size(); ++i) grey[i] = i | i << 8 | i << 16;
  return grey;
}

std::string PaletteItemText(int k) {
  char text[16];
  // Item 26 gives "1a"; a negative k prints as its unsigned value, eight digits for a 32-bit int,
  // which still fits.
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(k));
  return text;
}

// The tool's PNGs read back with zlib alone: the chunks in order with their
// CRCs, one deflate stream across the IDAT chunks that ends where the data
// does, and every row the picture's, the top row first.
#include "tools/png_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plumbing/output_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// PNG stores its integers with the most significant byte first. Each byte is widened to 32
// unsigned bits before the shift, since a byte of 0x80 or more promoted to int would reach the
// sign bit. The bytes 00 00 01 2D give 301. The caller must have four readable bytes at the
// pointer.
std::uint32_t BigEndian(const std::uint8_t* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

// What Decode found in one file. When Decode returns early, rows stays empty and the other fields
// hold what was read up to then.
struct Decoded {
  int width = 0;
  int height = 0;
  // 2 means three bytes a pixel, red first; 3 means one palette index a pixel.
  int colourType = 0;
  Bytes palette;  // PLTE's body
  int imageChunks = 0;
  std::vector<Bytes> rows;  // unfiltered, as in the file: the top row first
};

// Fails the test on any fault of the file's structure.
Decoded Decode(const Bytes& file) {
  Decoded decoded;
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The size test comes
  // first so that memcmp cannot read past a short file.
  EXPECT_TRUE(file.size() >= 8 && std::memcmp(file.data(), kSignature, 8) == 0);
  std::vector<std::string> types;
  Bytes stream;
  for (std::size_t at = 8; at < file.size();) {
    // The smallest chunk takes 12 bytes: length, type and CRC of 4 each, with an empty body. The
    // loop condition keeps this subtraction from wrapping.
    if (file.size() - at < 12) {
      ADD_FAILURE() << "a chunk cut short at " << at;
      return decoded;
    }
    const std::uint32_t length = BigEndian(&file[at]);
    // At least 12 bytes remain here, so the subtraction cannot wrap either, and a huge length is
    // refused before the body is touched.
    if (file.size() - at - 12 < length) {
      ADD_FAILURE() << "a chunk longer than the file at " << at;
      return decoded;
    }
    const std::uint8_t* body = &file[at + 8];
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    // The CRC covers the type and the body but not the length field, hence the start at the type
    // and the 4 extra bytes.
    const uLong crc = crc32(crc32(0, nullptr, 0), &file[at + 4], length + 4);
    EXPECT_EQ(BigEndian(body + length), crc) << "the CRC of " << type;
    if (type == "IHDR") {
      decoded.width = static_cast<int>(BigEndian(body));
      decoded.height = static_cast<int>(BigEndian(body + 4));
      EXPECT_EQ(body[8], 8);
      decoded.colourType = body[9];
      // The compression method, filter method and interlace bytes; their OR is 0 only when all
      // three are.
      EXPECT_EQ(body[10] | body[11] | body[12], 0);
    } else if (type == "PLTE") {
      decoded.palette.assign(body, body + length);
    } else if (type == "IDAT") {
      EXPECT_LE(length, 64u << 10);
      // The bodies are joined before inflating, as a deflate stream may be cut between chunks at
      // any byte.
      stream.insert(stream.end(), body, body + length);
      ++decoded.imageChunks;
    }
    types.push_back(type);
    at += 12 + length;
  }
  EXPECT_TRUE(!types.empty() && types.front() == "IHDR" && types.back() == "IEND");

  const int channels = decoded.colourType == 2 ? 3 : 1;
  // Bytes of one row without its leading filter byte: 301 pixels take 301 as indices and 903 as
  // colours.
  const std::size_t stride = static_cast<std::size_t>(decoded.width) * channels;
  Bytes raw(decoded.height * (stride + 1) + 1);  // one more: no room for anything after
  uLongf size = raw.size();
  EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), stream.size()), Z_OK);
  // One surplus byte of output would land in the spare place and fail here; more than one already
  // makes uncompress fail. One indexed pixel inflates to 2 bytes in a buffer of 3.
  EXPECT_EQ(size, raw.size() - 1);
  // The row above the first counts as zeros, so the Up filter leaves the first row as it is.
  Bytes above(stride, 0);
  // A wrong size skips the loop, so no row is built from bytes that were never inflated.
  for (int y = 0; y < decoded.height && size == raw.size() - 1; ++y) {
    const std::uint8_t* line = &raw[y * (stride + 1)];
    Bytes row(line + 1, line + 1 + stride);
    EXPECT_TRUE(line[0] == 0 || line[0] == 2) << "filter " << int{line[0]};
    if (line[0] == 2) {
      // Up stores the difference from the row above modulo 256: a stored 10 under 250 gives 4.
      for (std::size_t i = 0; i < stride; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + above[i]);
    }
    decoded.rows.push_back(row);
    // The next row needs this one already unfiltered, not as it stood in the stream.
    above = row;
  }
  return decoded;
}

// Gives each test its own directory. Every write goes to the same path in it, so a later picture
// replaces the earlier one.
class PngWriterTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array, copied to dir_
    // only after the call.
    char pattern[] = "/tmp/png_writer_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path() const { return (dir_ / "picture.png").string(); }
  Bytes Read() const {
    std::ifstream in(Path(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

// Noise that deflate cannot shrink (several IDAT chunks), and runs that it can.
std::uint32_t Noise(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // Leaves 24 bits, so the top byte is always 0; the colour test relies on that when it ORs its
  // own top byte in.
  return state >> 8;
}

struct Picture {
  const char* what;
  int width;
  int height;
  bool noisy;
};
// The middle picture has 23177 pixels, and its runs of 500 are longer than a row of 301. The noise
// is 120000 bytes even as indices, more than one IDAT chunk of at most 65536 can hold unshrunk.
const Picture kPictures[] = {
    {"one pixel", 1, 1, false}, {"runs across rows", 301, 77, false}, {"noise", 400, 300, true}};

std::vector<std::uint8_t> Indices(const Picture& picture) {
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(picture.width) * picture.height);
  std::uint32_t state = 7;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = static_cast<std::uint8_t>(picture.noisy ? Noise(state) : i / 500);
  }
  return indices;
}

Palette NoisePalette() {
  Palette palette{};
  std::uint32_t state = 3;
  for (std::uint32_t& colour : palette) colour = Noise(state);
  return palette;
}

// Stops at a wrong size before indexing by it. An ASSERT leaves only this function, not the
// calling test.
void ExpectIndexed(const Decoded& decoded, const Picture& picture,
                   const std::vector<std::uint8_t>& indices, const Palette& palette) {
  ASSERT_EQ(decoded.width, picture.width);
  ASSERT_EQ(decoded.height, picture.height);
  EXPECT_EQ(decoded.colourType, 3);
  ASSERT_EQ(decoded.palette.size(), 3u * 256);
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t colour = std::uint32_t{decoded.palette[3 * i]} << 16 |
                                 std::uint32_t{decoded.palette[3 * i + 1]} << 8 |
                                 decoded.palette[3 * i + 2];
    EXPECT_EQ(colour, palette[i] & 0xFFFFFF) << "entry " << i;
  }
  ASSERT_EQ(decoded.rows.size(), static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    // Memory holds the bottom row first and the file the top row: with 77 rows, file row 0 is
    // memory row 76.
    const std::uint8_t* row =
        &indices[static_cast<std::size_t>(picture.height - 1 - y) * picture.width];
    EXPECT_EQ(decoded.rows[y], Bytes(row, row + picture.width)) << "file row " << y;
  }
}

TEST_F(PngWriterTest, IndexedPicturesReadBackAsTheirIndicesAndPalette) {
  const Palette palette = NoisePalette();
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.what);
    const std::vector<std::uint8_t> indices = Indices(picture);
    {
      plumbing::OutputFile output(Path());
      cli::WriteIndexedPng(output, indices.data(), palette, picture.width, picture.height);
    }
    const Decoded whole = Decode(Read());
    ExpectIndexed(whole, picture, indices, palette);
    if (picture.noisy) {
      EXPECT_GT(whole.imageChunks, 1);
    }

    // The same picture made a band at a time gives the same file.
    const Bytes file = Read();
    {
      plumbing::OutputFile output(Path());
      // The callback gets a first row and a row count in memory order and must fill count times
      // width bytes.
      cli::WriteIndexedPng(
          output,
          [&](int first, int count, std::uint8_t* out) {
            std::memcpy(out, &indices[static_cast<std::size_t>(first) * picture.width],
                        static_cast<std::size_t>(count) * picture.width);
          },
          palette, picture.width, picture.height);
    }
    EXPECT_EQ(Read(), file);
  }
}

TEST_F(PngWriterTest, ColourPicturesReadBackAsTheirPixelsWithoutTheTopByte) {
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.what);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(picture.width) * picture.height);
    std::uint32_t state = 11;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      // The runs reach step 77, which gives 0x4D9AE7: no channel carries into the next. The top
      // bytes 0xAB and 0xFF must not show in the file.
      pixels[i] = picture.noisy ? Noise(state) | 0xAB000000u : 0xFF000000u | (i / 300) * 0x010203u;
    }
    {
      plumbing::OutputFile output(Path());
      cli::WritePng(output, pixels.data(), picture.width, picture.height);
    }
    const Decoded decoded = Decode(Read());
    ASSERT_EQ(decoded.width, picture.width);
    ASSERT_EQ(decoded.height, picture.height);
    EXPECT_EQ(decoded.colourType, 2);
    EXPECT_TRUE(decoded.palette.empty());
    if (picture.noisy) {
      EXPECT_GT(decoded.imageChunks, 1);
    }
    ASSERT_EQ(decoded.rows.size(), static_cast<std::size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y) {
      Bytes expected;
      for (int x = 0; x < picture.width; ++x) {
        const std::uint32_t pixel =
            pixels[static_cast<std::size_t>(picture.height - 1 - y) * picture.width + x];
        // Red, green, blue; the casts drop the top byte, so 0xFF4D9AE7 becomes 4D 9A E7.
        expected.insert(expected.end(),
                        {static_cast<std::uint8_t>(pixel >> 16),
                         static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)});
      }
      EXPECT_EQ(decoded.rows[y], expected) << "file row " << y;
    }
  }
}

}  // namespace

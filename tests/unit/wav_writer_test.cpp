/*
 * Checks the bytes of a 16-bit stereo WAV file: the 44-byte header, the samples after it, and the
 * sizes in the header. A writer is constructed, given frames with Write, and ended with Finish,
 * whose result must be checked because errors may appear only there. On a seekable file the sizes
 * are settled at the end; on a stream that only appends they must be announced at construction and
 * then met exactly.
 */
#include "music/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Rewinding also makes the switch from writing to reading valid on the same stream. The character
// stays an int until it is compared, so that a 0xFF byte is not taken for EOF.
std::vector<std::uint8_t> Contents(std::FILE* file) {
  std::vector<std::uint8_t> bytes;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

TEST(WavWriterTest, HeaderOfSixteenBitStereoPcm) {
  const std::vector<std::uint8_t> expected = {
      'R', 'I', 'F', 'F', 0x2C, 0x01, 0,   0,                         // 36 + 264 bytes
      'W', 'A', 'V', 'E', 'f',  'm',  't', ' ', 16,   0,    0,    0,  // PCM format chunk
      1,   0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1, 0x02, 0,
      4,   0,   16,  0,  // 44100 Hz, 176400 B/s
      'd', 'a', 't', 'a', 0x08, 0x01, 0,   0};
  // 264 data bytes are 0x108, and the RIFF size adds the 36 header bytes after its own field: 300,
  // or 0x12C. A frame is 2 channels of 2 bytes, hence the 4 and 44100 * 4 = 176400.
  const auto header = WavHeader(264, 44100);
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
}

TEST(WavWriterTest, SamplesLittleEndianAndSizesFilledInAtTheEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  WavWriter wav(file, 44100);
  const std::int16_t first[] = {1, -1, 0x1234, -32768};
  const std::int16_t second[] = {32767, 0};
  // The count is in frames, not samples: four values are two frames. Together with the next call
  // that makes 3 frames, or 12 bytes.
  ASSERT_TRUE(wav.Write(first, 2));
  ASSERT_TRUE(wav.Write(second, 1));
  ASSERT_TRUE(wav.Finish());
  const std::vector<std::uint8_t> bytes = Contents(file);
  // The test closes the file itself, after Finish and after reading it back.
  std::fclose(file);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  const auto header = WavHeader(12, 44100);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 44),
            std::vector<std::uint8_t>(header.begin(), header.end()));
  EXPECT_EQ(
      std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end()),
      (std::vector<std::uint8_t>{0x01, 0, 0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F, 0, 0}));
}

TEST(WavWriterTest, AnEmptyFileIsAHeaderOnly) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  WavWriter wav(file, 44100);
  ASSERT_TRUE(wav.Finish());
  const std::vector<std::uint8_t> bytes = Contents(file);
  std::fclose(file);
  const auto header = WavHeader(0, 44100);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(header.begin(), header.end()));
}

TEST(WavWriterTest, AStreamThatCannotGoBackCarriesItsSizesFromTheStart) {
  // A pipe: bytes only appended, never revisited.
  std::vector<std::uint8_t> stream;
  const WavSink pipe = {[&stream](const void* data, std::size_t size) {
                          const auto* bytes = static_cast<const std::uint8_t*>(data);
                          stream.insert(stream.end(), bytes, bytes + size);
                          return true;
                        },
                        [](std::uint64_t) { return false; }};
  const std::int16_t samples[] = {1, 2, 3, 4, 5, 6};
  const auto header = WavHeader(12, 44100);
  {
    // The third argument announces the data size in bytes, here 3 frames. The header must already
    // be in the stream before the first Write.
    WavWriter wav(pipe, 44100, 12);
    EXPECT_EQ(stream, std::vector<std::uint8_t>(header.begin(), header.end()));
    ASSERT_TRUE(wav.Write(samples, 2));
    ASSERT_TRUE(wav.Write(samples + 4, 1));
    EXPECT_TRUE(wav.Finish());
    EXPECT_EQ(stream.size(), 44u + 12u);
  }
  // Fewer frames than the header says, or more: the file would lie.
  for (const int frames : {2, 4}) {
    stream.clear();
    WavWriter wav(pipe, 44100, 12);
    // Two frames leave 4 of the 12 bytes owing; four are sent as 3 and 1, since samples holds only
    // three. Either Write or Finish may report the mismatch.
    const bool written =
        wav.Write(samples, std::min(frames, 3)) && (frames < 4 || wav.Write(samples, 1));
    EXPECT_FALSE(written && wav.Finish()) << frames << " frames";
  }
  // More than any WAV file holds is refused before a byte is written.
  stream.clear();
  // One frame above the limit.
  WavWriter tooLong(pipe, 44100, kMaxWavDataBytes + 4);
  EXPECT_FALSE(tooLong.Finish());
  EXPECT_TRUE(stream.empty());
}

TEST(WavWriterTest, AWriteThatFailsIsReported) {
  std::FILE* full = std::fopen("/dev/full", "wb");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  WavWriter wav(full, 44100);
  // 65536 stereo frames are 262144 bytes, more than stdio usually buffers.
  std::vector<std::int16_t> samples(2 * 65536, 7);
  // Buffered writes may first succeed; the data or the final flush fails.
  const bool written = wav.Write(samples.data(), 65536);
  EXPECT_FALSE(written && wav.Finish());
  std::fclose(full);
}

}  // namespace

/*
 * Streams 16-bit stereo samples into a WAV container through a WavSink's two callbacks. A
 * constructor sends the header, Write appends sample blocks and counts their bytes, and Finish,
 * called last, either rewrites the header with that count or checks the count against the declared
 * size. They share ok_: once it is false, nothing more reaches the sink and Write and Finish
 * return false.
 */
#include "music/wav_writer.h"

#include <utility>
#include <vector>

namespace {

void Put(std::uint8_t*& at, std::uint32_t value, int bytes) {
  // Low byte first, moving the caller's pointer along: 44100 (0xAC44) in 4 bytes becomes 44 AC 00
  // 00.
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::uint8_t*& at, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(tag[i]);
}

WavSink FileSink(std::FILE* file) {
  return {[file](const void* data, std::size_t size) {
            return std::fwrite(data, 1, size, file) == size;
          },
          [file](std::uint64_t offset) {
            // Flushing first makes a failed write of buffered bytes show up here.
            return std::fflush(file) == 0 &&
                   std::fseek(file, static_cast<long>(offset), SEEK_SET) == 0;
          }};
}

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint32_t dataBytes, int rate) {
  constexpr int kChannels = 2;
  constexpr int kBits = 16;
  std::array<std::uint8_t, kWavHeaderSize> header{};
  std::uint8_t* at = header.data();
  PutTag(at, "RIFF");
  // The size leaves out the tag and itself: 44 - 8 = 36 header bytes.
  Put(at, dataBytes + 36, 4);
  PutTag(at, "WAVE");
  PutTag(at, "fmt ");
  Put(at, 16, 4);  // the size of a PCM format chunk
  Put(at, 1, 2);   // PCM
  Put(at, kChannels, 2);
  Put(at, static_cast<std::uint32_t>(rate), 4);
  Put(at, static_cast<std::uint32_t>(rate) * kWavFrameBytes, 4);  // bytes per second
  Put(at, kWavFrameBytes, 2);
  Put(at, kBits, 2);
  PutTag(at, "data");
  Put(at, dataBytes, 4);
  return header;
}

WavWriter::WavWriter(WavSink sink, int rate) : sink_(std::move(sink)), rate_(rate) {
  const auto header = WavHeader(0, rate_);
  ok_ = sink_.write(header.data(), header.size());
}

WavWriter::WavWriter(WavSink sink, int rate, std::uint64_t dataBytes)
    : sink_(std::move(sink)), rate_(rate), declared_(dataBytes) {
  // Checked before the cast below, which would cut a larger size to 32 bits.
  ok_ = dataBytes <= kMaxWavDataBytes;
  if (!ok_) return;
  const auto header = WavHeader(static_cast<std::uint32_t>(dataBytes), rate_);
  ok_ = sink_.write(header.data(), header.size());
}

WavWriter::WavWriter(std::FILE* file, int rate) : WavWriter(FileSink(file), rate) {}

bool WavWriter::Write(const std::int16_t* interleaved, int frames) {
  if (!ok_ || frames <= 0) return ok_;
  const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * kWavFrameBytes;
  // A block that does not fit is refused whole: with 8 bytes declared and 4 written, two more
  // frames (8 bytes) fail.
  if (dataBytes_ + bytes > declared_.value_or(kMaxWavDataBytes)) return ok_ = false;
  // Little-endian whatever the host.
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; ++i) {
    const auto sample = static_cast<std::uint16_t>(interleaved[i]);
    out[2 * i] = static_cast<std::uint8_t>(sample);
    out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
  ok_ = sink_.write(out.data(), out.size());
  dataBytes_ += bytes;
  return ok_;
}

bool WavWriter::Finish() {
  if (!ok_) return false;
  if (declared_) return ok_ = dataBytes_ == *declared_;
  const auto header = WavHeader(static_cast<std::uint32_t>(dataBytes_), rate_);
  // The last seek returns to the end of the data and, for a FILE, flushes the new header.
  ok_ = sink_.seek(0) && sink_.write(header.data(), header.size()) &&
        sink_.seek(kWavHeaderSize + dataBytes_);
  return ok_;
}

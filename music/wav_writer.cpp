#include "music/wav_writer.h"

#include <vector>

namespace {

void Put(std::uint8_t*& at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutTag(std::uint8_t*& at, const char (&tag)[5]) {
  for (int i = 0; i < 4; ++i) *at++ = static_cast<std::uint8_t>(tag[i]);
}

}  // namespace

std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint32_t dataBytes, int rate) {
  constexpr int kChannels = 2;
  constexpr int kBits = 16;
  std::array<std::uint8_t, kWavHeaderSize> header{};
  std::uint8_t* at = header.data();
  PutTag(at, "RIFF");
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

WavWriter::WavWriter(std::FILE* file, int rate) : file_(file), rate_(rate) {
  const auto header = WavHeader(0, rate_);
  ok_ = std::fwrite(header.data(), 1, header.size(), file_) == header.size();
}

bool WavWriter::Write(const std::int16_t* interleaved, int frames) {
  if (!ok_ || frames <= 0) return ok_;
  const std::uint64_t bytes = static_cast<std::uint64_t>(frames) * kWavFrameBytes;
  if (dataBytes_ + bytes > kMaxWavDataBytes) return ok_ = false;
  // Little-endian whatever the host.
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(frames) * 2; ++i) {
    const auto sample = static_cast<std::uint16_t>(interleaved[i]);
    out[2 * i] = static_cast<std::uint8_t>(sample);
    out[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
  }
  ok_ = std::fwrite(out.data(), 1, out.size(), file_) == out.size();
  dataBytes_ += bytes;
  return ok_;
}

bool WavWriter::Finish() {
  if (!ok_) return false;
  const auto header = WavHeader(static_cast<std::uint32_t>(dataBytes_), rate_);
  ok_ = std::fseek(file_, 0, SEEK_SET) == 0 &&
        std::fwrite(header.data(), 1, header.size(), file_) == header.size() &&
        std::fflush(file_) == 0;
  return ok_;
}

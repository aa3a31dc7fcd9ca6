// 16-bit PCM WAV files of the synthesized music (44.1 kHz stereo), streamed:
// the header is written first and its sizes filled in at the end.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

inline constexpr int kWavHeaderSize = 44;
// The RIFF size field holds the data plus 36 bytes in 32 bits.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;
inline constexpr int kWavFrameBytes = 4;  // two 16-bit samples

// The header of a file holding dataBytes of 16-bit stereo samples at rate Hz.
std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint32_t dataBytes, int rate);

class WavWriter {
 public:
  // Writes into file (opened for writing, at its start); the file stays the caller's.
  WavWriter(std::FILE* file, int rate);
  // False on a write error or when the data would outgrow the format.
  bool Write(const std::int16_t* interleaved, int frames);
  // Fills in the sizes; false on a write error.
  bool Finish();
  std::uint64_t DataBytes() const { return dataBytes_; }

 private:
  std::FILE* file_;
  int rate_;
  std::uint64_t dataBytes_ = 0;
  bool ok_;
};

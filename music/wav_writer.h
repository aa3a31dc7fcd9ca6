// 16-bit PCM WAV files of the synthesized music (44.1 kHz stereo), streamed:
// the header is written first and its sizes filled in at the end, or, where
// the output cannot go back (a pipe), given in the header from the start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>

inline constexpr int kWavHeaderSize = 44;
// The RIFF size field holds the data plus 36 bytes in 32 bits.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;
inline constexpr int kWavFrameBytes = 4;  // two 16-bit samples

// The header of a file holding dataBytes of 16-bit stereo samples at rate Hz.
std::array<std::uint8_t, kWavHeaderSize> WavHeader(std::uint32_t dataBytes, int rate);

// Where a WAV's bytes go: write appends them and says whether that worked;
// seek moves the next write to an offset from the start, false where the
// output cannot go back.
struct WavSink {
  std::function<bool(const void*, std::size_t)> write;
  std::function<bool(std::uint64_t)> seek;
};

class WavWriter {
 public:
  // The sizes are filled in by Finish, which goes back to the header.
  WavWriter(WavSink sink, int rate);
  // For an output that cannot go back: the header says dataBytes from the
  // start, and Finish fails unless exactly that many were written.
  WavWriter(WavSink sink, int rate, std::uint64_t dataBytes);
  // Writes into file (opened for writing, at its start); the file stays the caller's.
  WavWriter(std::FILE* file, int rate);
  // False on a write error or when the data would outgrow the format (or the
  // size given at the start).
  bool Write(const std::int16_t* interleaved, int frames);
  // Completes the header; false on a write error.
  bool Finish();
  std::uint64_t DataBytes() const { return dataBytes_; }

 private:
  WavSink sink_;
  int rate_;
  std::optional<std::uint64_t> declared_;
  std::uint64_t dataBytes_ = 0;
  bool ok_;
};

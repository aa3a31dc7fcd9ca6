// The arithmetic of a film of the cycling picture: its formats, its length in
// frames and the cycling steps each frame shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

namespace cli {

// What a film's file name ending gives: the muxer, and the FFmpeg encoders
// with the names a user knows them by.
struct VideoFormat {
  const char* extension;
  bool lossless;
  const char* muxer;
  const char* videoEncoder;
  const char* videoName;
  const char* audioEncoder;
  const char* audioName;
  bool yuv420;  // the picture is converted to 4:2:0, which needs even sizes
  // The muxer goes back over the file at the end (an MP4 file's index), so
  // it cannot write to a pipe; Matroska streams.
  bool needsSeeking;
  int maxSide;  // the video encoder's own limit on a side, 0 for none
};

inline constexpr VideoFormat kVideoFormats[] = {
    {".mp4", false, "mp4", "libx264", "H.264", "aac", "AAC", true, true, 16384},
    {".webm", false, "webm", "libvpx-vp9", "VP9", "libopus", "Opus", true, false, 16384},
    {".mkv", false, "matroska", "libx264", "H.264", "aac", "AAC", true, false, 16384},
    {".mkv", true, "matroska", "ffv1", "FFV1", "flac", "FLAC", false, false, 0},
};

// The format for an output file name (its ending in any letter case), or
// nullptr when none fits.
const VideoFormat* VideoFormatFor(const std::string& path, bool lossless);

// The longest film the tool makes: a day.
inline constexpr long long kMaxFilmMs = 24LL * 3600 * 1000;
inline constexpr int kMaxFps = 120;
// One full palette loop: 256 cycling steps bring every colour back.
inline constexpr std::uint64_t kPaletteLoopSteps = 256;

// FFmpeg's encoders take a picture only while a plane of 8 bytes a pixel
// with a margin of 128 on each side stays below 2^31 bytes (16255x16255 at
// most for a square one), and the format's encoder only up to its longest
// side.
inline bool EncoderTakesSize(const VideoFormat& format, std::int64_t width, std::int64_t height) {
  const bool sides = format.maxSide == 0 || (width <= format.maxSide && height <= format.maxSide);
  return width > 0 && height > 0 && sides && 8 * (width + 128) * (height + 128) < 0x7FFFFFFF;
}
// The largest picture of about the shape of width x height that the format's
// encoder takes (width x height itself when it fits), even where it must be.
struct FilmSize {
  std::int64_t width, height;
  bool operator==(const FilmSize&) const = default;
};
inline FilmSize LargestEncodableSize(const VideoFormat& format, std::int64_t width,
                                     std::int64_t height) {
  const bool even = format.yuv420;
  const auto shaped = [&](std::int64_t w) {
    std::int64_t h = std::max<std::int64_t>(even ? 2 : 1, height * w / width);
    if (even) h &= ~std::int64_t{1};
    return FilmSize{even ? w & ~std::int64_t{1} : w, h};
  };
  if (EncoderTakesSize(format, width, height)) return FilmSize{width, height};
  // The widest width whose shaped size fits: a wider one never fits again.
  std::int64_t low = even ? 2 : 1, high = width;
  while (low < high) {
    const std::int64_t middle = low + (high - low + 1) / 2;
    const FilmSize size = shaped(middle);
    if (EncoderTakesSize(format, size.width, size.height)) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return shaped(low);
}

// Frame k stands for t = k / fps; a film of ms milliseconds holds every frame
// with t < ms (so a whole loop ends just before the picture comes back).
inline std::uint64_t FilmFrameCount(std::uint64_t ms, std::uint64_t fps) {
  return (ms * fps + 999) / 1000;
}
// The cycling steps shown at frame k: floor(t in ms / interval), in integers.
inline std::uint64_t CycleStepsAtFrame(std::uint64_t frame, std::uint64_t fps,
                                       std::uint64_t intervalMs) {
  return frame * 1000 / (fps * intervalMs);
}
// The audio frames (samples per channel) up to the start of video frame k,
// rounded up so the sound never ends before the picture.
inline std::uint64_t AudioFramesBefore(std::uint64_t frame, std::uint64_t fps, std::uint64_t rate) {
  return (frame * rate + fps - 1) / fps;
}

}  // namespace cli

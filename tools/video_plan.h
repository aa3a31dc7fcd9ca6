// The arithmetic of a film of the cycling picture: its formats, its length in
// frames and the cycling steps each frame shows.
#pragma once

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
};

inline constexpr VideoFormat kVideoFormats[] = {
    {".mp4", false, "mp4", "libx264", "H.264", "aac", "AAC", true},
    {".webm", false, "webm", "libvpx-vp9", "VP9", "libopus", "Opus", true},
    {".mkv", false, "matroska", "libx264", "H.264", "aac", "AAC", true},
    {".mkv", true, "matroska", "ffv1", "FFV1", "flac", "FLAC", false},
};

// The format for an output file name (its ending in any letter case), or
// nullptr when none fits.
const VideoFormat* VideoFormatFor(const std::string& path, bool lossless);

// The longest film the tool makes: a day.
inline constexpr long long kMaxFilmMs = 24LL * 3600 * 1000;
inline constexpr int kMaxFps = 120;
// One full palette loop: 256 cycling steps bring every colour back.
inline constexpr std::uint64_t kPaletteLoopSteps = 256;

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

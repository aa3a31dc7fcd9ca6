// A film file through FFmpeg's libraries: the cycling picture as video and
// the synthesized music as sound, muxed as the format says.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/video_plan.h"

namespace plumbing {
class OutputFile;
}

namespace cli {

class VideoEncoder {
 public:
  // Opens the encoders, which write into output: width x height at fps frames
  // per second, with a sound stream of 16-bit stereo at sampleRate when
  // withSound. A Failure says which part refused; a format that must go back
  // in its file is refused on an output that cannot (a pipe, a device).
  VideoEncoder(plumbing::OutputFile& output, const VideoFormat& format, int width, int height,
               int fps, bool withSound, int sampleRate);
  ~VideoEncoder();
  VideoEncoder(const VideoEncoder&) = delete;
  VideoEncoder& operator=(const VideoEncoder&) = delete;

  // The next frame, read straight from the pixel image: 32-bit pixels
  // 0x..RRGGBB, row 0 at the bottom (shown at the top is the last row).
  // unchanged: the same picture as the frame before, whose conversion is kept.
  void AddFrame(const std::uint32_t* pixels, bool unchanged);
  // The next sound frames, interleaved left, right.
  void AddSound(const std::int16_t* interleaved, int frames);
  // Flushes the encoders and completes the file; the caller commits it.
  void Finish();

 private:
  struct Streams;
  std::unique_ptr<Streams> s_;
};

}  // namespace cli

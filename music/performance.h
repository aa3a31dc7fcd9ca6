// The saver's music played into a Synthesizer on a sample clock: a freshly
// started sequencer, the instrument set up at frame 0, one tick every tempo
// ms from t = 0, each message on the exact frame of its tick.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "base/types.h"
#include "music/sequencer.h"
#include "music/synthesis.h"

// The frame at which ms milliseconds have passed (rounded down).
inline std::uint64_t FrameAtMs(std::uint64_t ms) { return ms * kSynthesisRate / 1000; }

// The frame where ticks ticks of tempoMs ms each end, or nullopt when it lies
// beyond limit (which is below 2^64 / 1000): no product overflows, whatever
// the counts, so a huge tempo can never wrap round to a short piece.
inline std::optional<std::uint64_t> EndFrameWithin(std::uint64_t ticks, std::uint64_t tempoMs,
                                                   std::uint64_t limit) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (tempoMs != 0 && ticks > kMax / tempoMs) return std::nullopt;
  const std::uint64_t ms = ticks * tempoMs;
  // Beyond this the frame lies past 2^64 / 1000, and so past the limit.
  if (ms > kMax / kSynthesisRate) return std::nullopt;
  const std::uint64_t frame = FrameAtMs(ms);
  if (frame > limit) return std::nullopt;
  return frame;
}

class MusicPerformance {
 public:
  // Sets up program on all 16 channels, builds the music grid over view and
  // c and starts the sequencer afresh. Plays ticks ticks; tempoMs must be
  // positive.
  MusicPerformance(Synthesizer& synthesizer, int program, const ViewWindow& view, JuliaConstant c,
                   std::uint64_t tempoMs, std::uint64_t ticks);
  // The next frames of sound, each tick's messages sent on its frame.
  void Render(std::int16_t* interleaved, int frames);
  std::uint64_t FramesDone() const { return frame_; }
  // The frame where the last tick's interval ends.
  std::uint64_t EndFrame() const { return FrameAtMs(ticks_ * tempoMs_); }

 private:
  void SendTick();
  Synthesizer& synthesizer_;
  MusicGrid grid_;
  SequencerState sequencer_;
  std::uint64_t tempoMs_;
  std::uint64_t ticks_;
  std::uint64_t nextTick_ = 0;
  std::uint64_t frame_ = 0;
};

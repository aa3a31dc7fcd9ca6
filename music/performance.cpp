/*
 * Drives the sequencer from a count of rendered frames instead of a timer. Render alternates
 * between sending the ticks that are due and synthesizing sound up to the next one, so the timing
 * does not depend on how the caller sizes its buffers.
 */
#include "music/performance.h"

#include <algorithm>

#include "music/midi_output.h"
#include "music/sequencer.h"

MusicPerformance::MusicPerformance(Synthesizer& synthesizer, int program, const ViewWindow& view,
                                   JuliaConstant c, std::uint64_t tempoMs, std::uint64_t ticks)
    : synthesizer_(synthesizer), tempoMs_(tempoMs), ticks_(ticks) {
  for (const std::uint32_t packed : InstrumentSetUpMessages(program)) synthesizer_.Send(packed);
  BuildMusicGrid(grid_, view, c);
}

void MusicPerformance::SendTick() {
  SequencerStep(
      sequencer_, grid_,
      [](void* synthesizer, std::uint32_t packed) {
        static_cast<Synthesizer*>(synthesizer)->Send(packed);
      },
      &synthesizer_);
  ++nextTick_;
}

void MusicPerformance::Render(std::int16_t* interleaved, int frames) {
  while (frames > 0) {
    while (nextTick_ < ticks_ && FrameAtMs(nextTick_ * tempoMs_) <= frame_) SendTick();
    std::uint64_t until = frame_ + static_cast<std::uint64_t>(frames);
    // Ticks already due were sent above, so the next lies beyond frame_ and count is at least 1.
    // With ticks at frames 0, 300 and 600, a first request for 512 frames renders 300, then 212.
    if (nextTick_ < ticks_) until = std::min(until, FrameAtMs(nextTick_ * tempoMs_));
    const int count = static_cast<int>(until - frame_);
    synthesizer_.Render(interleaved, count);
    interleaved += static_cast<std::size_t>(count) * kSynthesisChannels;
    frames -= count;
    frame_ = until;
  }
}

#include "music/performance.h"

#include <algorithm>
#include <vector>

#include "music/midi_output.h"
#include "music/sequencer.h"

namespace {

// The sequencer sends through the MIDI output; a capture takes its messages
// (it has no context, hence the one buffer).
std::vector<std::uint32_t> captured;
void Capture(std::uint32_t packed) { captured.push_back(packed); }

// Runs send with the MIDI output captured, then hands each message on.
template <typename Send>
void CaptureInto(Synthesizer& synthesizer, Send send) {
  captured.clear();
  SetMidiCapture(Capture);
  send();
  SetMidiCapture(nullptr);
  for (const std::uint32_t packed : captured) synthesizer.Send(packed);
}

}  // namespace

MusicPerformance::MusicPerformance(Synthesizer& synthesizer, int program, const ViewWindow& view,
                                   JuliaConstant c, std::uint64_t tempoMs, std::uint64_t ticks)
    : synthesizer_(synthesizer), tempoMs_(tempoMs), ticks_(ticks) {
  CaptureInto(synthesizer_, [program] { SetUpInstrument(program); });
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
    if (nextTick_ < ticks_) until = std::min(until, FrameAtMs(nextTick_ * tempoMs_));
    const int count = static_cast<int>(until - frame_);
    synthesizer_.Render(interleaved, count);
    interleaved += static_cast<std::size_t>(count) * kSynthesisChannels;
    frames -= count;
    frame_ = until;
  }
}

/*
 * Samples the view into a grid of small byte values with the active pixel kernel, then plays that
 * grid one column per step through a callback. The step remembers no sounding notes: it finds
 * changes by comparing neighbouring columns of the grid.
 */
#include "music/sequencer.h"

#include <vector>

#include "base/escape.h"
#include "kernels/kernel_choice.h"
#include "music/midi_output.h"

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
// Values are quantised to multiples of 4, so cells 0..3 are silence.
constexpr std::uint8_t kQuantiseMask = 0xFC;

}  // namespace

void BuildMusicGrid(MusicGrid& grid, const ViewWindow& view, JuliaConstant c) {
  const double stepRe = (view.reMax - view.reMin) / kMusicGridColumns;
  // The factor is exactly 1/256, one step per grid row, so it has to change together with
  // kMusicGridRows.
  const double stepIm = (view.imMax - view.imMin) * 0.00390625;
  // The same sample positions a render of a 312 x 256 view would use, but no
  // progress: the grid is built before any picture exists.
  std::vector<double> rowScratch;
  CountArgs row = {RowRealParts(rowScratch, kMusicGridColumns, view.reMin, stepRe),
                   view.imMin,
                   kMusicGridColumns,
                   c.re,
                   c.im,
                   false};
  std::uint8_t cellOf[MaxIterations + 1];
  for (int n = 0; n <= MaxIterations; ++n) {
    cellOf[n] = static_cast<std::uint8_t>(static_cast<int>(n * 0.8));
  }
  const PipelineKernels& kernels = ActiveKernels();
  for (int y = 0; y < kMusicGridRows; ++y) {
    kernels.countBytes(row, cellOf, &MusicCell(grid, 0, y));
    row.im += stepIm;
  }
}

void ResetSequencer(SequencerState& state) {
  state.column = 0;
  state.rowOffset = 0;
}

void SequencerStep(SequencerState& s, const MusicGrid& grid, MusicSend send, void* context) {
  // The burst covers all 32 voices, sounding or not. A fresh state has phase set, so the first
  // tick goes without it.
  if (!s.phase) {
    for (const Voice& voice : kVoices) {
      send(context,
           PackShortMessage(static_cast<std::uint8_t>(kNoteOff + voice.channel), voice.note, 0));
    }
  }
  for (int j = 0; j < kVoiceCount; ++j) {
    const int row = s.rowOffset + j;
    const std::uint8_t current = MusicCell(grid, s.column, row) & kQuantiseMask;
    const std::uint8_t previous =
        s.column >= 1 ? MusicCell(grid, s.column - 1, row) & kQuantiseMask : 0;
    // Cells 22 and 23 both quantise to 20 and send nothing; a following 24 sends velocity 24. A
    // drop to 0 goes out as a note-on with velocity 0, which MIDI treats as a note-off.
    if (current != previous) {
      send(context, PackShortMessage(static_cast<std::uint8_t>(kNoteOn + kVoices[j].channel),
                                     kVoices[j].note, current));
    }
  }
  if (s.column == kMusicGridColumns - 1) {
    s.column = 0;
    // The highest row read is 8 + 31 = 39, well inside the grid.
    s.rowOffset = (s.rowOffset + 1) % kRowOffsetCount;
  } else {
    ++s.column;
  }
  s.phase = !s.phase;
}

// The fractal music: a grid of scaled escape counts over the view, read one
// column per tick by 32 voices that send a note wherever their value changes.
#pragma once

#include <array>
#include <cstdint>

#include "base/types.h"

inline constexpr int kMusicGridColumns = 312;
inline constexpr int kMusicGridRows = 256;
inline constexpr int kVoiceCount = 32;
// Row offsets 0..8: after nine passes over the columns the sequence repeats.
inline constexpr int kRowOffsetCount = 9;

// Row by row, the cell of column k and row r at r * 312 + k; row 0 at imMin,
// column 0 at reMin. A cell is trunc(EscapeCount * 0.8), 0..67.
using MusicGrid = std::array<std::uint8_t, kMusicGridColumns * kMusicGridRows>;

inline std::uint8_t& MusicCell(MusicGrid& grid, int column, int row) {
  return grid[static_cast<std::size_t>(row) * kMusicGridColumns + column];
}
inline std::uint8_t MusicCell(const MusicGrid& grid, int column, int row) {
  return grid[static_cast<std::size_t>(row) * kMusicGridColumns + column];
}

struct SequencerState {
  int column = 0;     // the column read at the next tick, 0..311
  int rowOffset = 0;  // the grid row of voice 0, 0..8
  bool phase = true;  // clear: the tick begins with the note-off burst
};

struct Voice {
  std::uint8_t channel;  // 0-based, never 9 (the percussion channel)
  std::uint8_t note;
};
// Voice j reads grid row (row offset + j).
inline constexpr Voice kVoices[kVoiceCount] = {
    {0, 0},   {0, 80},  {0, 36},  {1, 38},  {1, 39},  {2, 43},   {2, 44},   {3, 48},
    {3, 50},  {4, 51},  {4, 55},  {5, 56},  {5, 60},  {6, 62},   {6, 63},   {7, 67},
    {7, 68},  {8, 72},  {8, 74},  {10, 75}, {10, 79}, {11, 84},  {11, 86},  {12, 87},
    {12, 91}, {13, 92}, {13, 96}, {14, 98}, {14, 99}, {15, 103}, {15, 104}, {15, 108},
};

// Where the sequencer's messages go: each packed as PackShortMessage packs it.
using MusicSend = void (*)(void* context, std::uint32_t packed);

// Fills the whole grid from the view and the Julia constant.
void BuildMusicGrid(MusicGrid& grid, const ViewWindow& view, JuliaConstant c);
// Column and row offset back to 0; the phase carries on.
void ResetSequencer(SequencerState& state);
// One tick: the burst on every other tick, a note-on for each voice whose
// quantised value changed since the previous column, then the advance.
void SequencerStep(SequencerState& state, const MusicGrid& grid, MusicSend send, void* context);

// The Windows faces' music: the grid over the settings' view and the
// sequencer position, kept for the life of the process, and the named
// operations on them, which send to the module's MIDI output.
#pragma once

#include "music/sequencer.h"

extern MusicGrid musicGrid;
// A freshly loaded module has it at column 0, row offset 0, phase set.
extern SequencerState sequencerState;

inline std::uint8_t& MusicCell(int column, int row) { return MusicCell(musicGrid, column, row); }

// The grid of the current view and Julia constant.
void BuildMusicGrid();
void ResetSequencer();
// One tick, its messages sent with SendShortMessage.
void SequencerStep();

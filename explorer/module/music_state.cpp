/*
 * Binds the sequencer's explicit-state functions to one shared grid and position; until
 * BuildMusicGrid runs, SequencerStep works on a zeroed grid.
 */
#include "explorer/module/music_state.h"

#include "explorer/module/settings.h"
#include "music/midi_output.h"

MusicGrid musicGrid = {};
SequencerState sequencerState;

namespace {

void SendToOutput(void*, std::uint32_t packed) {
  // Unpacks the lowest byte first: 0x403C90 is sent as 0x90, 0x3C, 0x40.
  SendShortMessage(static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                   static_cast<std::uint8_t>(packed >> 16));
}

}  // namespace

void BuildMusicGrid() {
  BuildMusicGrid(musicGrid, saverSettings.viewWindow, saverSettings.juliaConstant);
}

void ResetSequencer() { ResetSequencer(sequencerState); }

void SequencerStep() { SequencerStep(sequencerState, musicGrid, SendToOutput, nullptr); }

#include "explorer/module/music_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/escape.h"
#include "explorer/module/settings.h"
#include "music/midi_output.h"
#include "platform/portable/portable.h"
#include "tests/unit/support/test_support.h"

namespace {

struct Message {
  std::uint8_t status, data1, data2;
  bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << std::hex << int{m.status} << ' ' << int{m.data1} << ' ' << int{m.data2} << std::dec;
}

class SequencerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    musicGrid.fill(0);
    sequencerState = {};  // as a freshly loaded module has it
  }
};

// What one tick sends to the device, in order.
std::vector<Message> Tick() {
  portable::midi.events.clear();
  SequencerStep();
  std::vector<Message> sent;
  for (const portable::MidiEvent& event : portable::midi.events) {
    if (event.call != portable::MidiCall::shortMessage) continue;
    EXPECT_EQ(event.value >> 24, 0u);
    sent.push_back({static_cast<std::uint8_t>(event.value),
                    static_cast<std::uint8_t>(event.value >> 8),
                    static_cast<std::uint8_t>(event.value >> 16)});
  }
  return sent;
}

std::vector<Message> NoteOns(const std::vector<Message>& messages) {
  std::vector<Message> on;
  for (const Message& m : messages) {
    if ((m.status & 0xF0) == 0x90) on.push_back(m);
  }
  return on;
}

Message NoteOn(int voice, int velocity) {
  return {static_cast<std::uint8_t>(0x90 + kVoices[voice].channel), kVoices[voice].note,
          static_cast<std::uint8_t>(velocity)};
}

TEST_F(SequencerTest, BurstOfNoteOffsOnEveryOtherTickStartingWithTheSecond) {
  std::vector<Message> burst;
  for (const Voice& voice : kVoices) {
    burst.push_back({static_cast<std::uint8_t>(0x80 + voice.channel), voice.note, 0});
  }
  // The table's first and last few, so the burst's bytes are pinned down.
  EXPECT_EQ(burst[0], (Message{0x80, 0, 0}));
  EXPECT_EQ(burst[1], (Message{0x80, 80, 0}));
  EXPECT_EQ(burst[2], (Message{0x80, 36, 0}));
  EXPECT_EQ(burst[18], (Message{0x88, 74, 0}));
  EXPECT_EQ(burst[19], (Message{0x8A, 75, 0}));
  EXPECT_EQ(burst[31], (Message{0x8F, 108, 0}));

  // A silent grid: nothing but the bursts.
  for (int tick = 0; tick < 6; ++tick) {
    EXPECT_EQ(Tick(), tick % 2 == 1 ? burst : std::vector<Message>{}) << "tick " << tick;
  }
}

TEST_F(SequencerTest, ColumnZeroStartsEveryVoiceWhoseCellIsFourOrMore) {
  // Voice j's cell at column 0 is j * 2 + 1: 1, 3 are silence; 5 plays 4, 7 plays 4, 9 plays 8...
  std::vector<Message> expected;
  for (int j = 0; j < kVoiceCount; ++j) {
    const int cell = j * 2 + 1;
    MusicCell(0, j) = static_cast<std::uint8_t>(cell);
    if (cell >= 4) expected.push_back(NoteOn(j, cell & 0xFC));
  }
  MusicCell(0, 32) = 60;  // above voice 31 at row offset 0: not played
  EXPECT_EQ(Tick(), expected);
}

TEST_F(SequencerTest, NoteOnOnlyWhereTheQuantisedValueChanges) {
  // Voice 5 along its row; the cells chosen to cross and not cross multiples of 4.
  const int cells[] = {0, 3, 5, 6, 7, 8, 3, 2, 67, 64, 0};
  const std::vector<std::vector<Message>> expected = {
      {},               // 0: silence at the start
      {},               // 3: still silence (0..3)
      {NoteOn(5, 4)},   // 5 -> 4
      {},               // 6: same after the low bits go
      {},               // 7: same
      {NoteOn(5, 8)},   // 8
      {NoteOn(5, 0)},   // 3: the value falls below 4, velocity 0 ends the note
      {},               // 2: still silence
      {NoteOn(5, 64)},  // 67 -> 64, the loudest a grid can play
      {},               // 64 = 64
      {NoteOn(5, 0)},   // 0
  };
  for (int k = 0; k < static_cast<int>(std::size(cells)); ++k) {
    MusicCell(k, 5) = static_cast<std::uint8_t>(cells[k]);
  }
  for (int k = 0; k < static_cast<int>(std::size(cells)); ++k) {
    EXPECT_EQ(NoteOns(Tick()), expected[k]) << "column " << k;
  }
}

TEST_F(SequencerTest, AdvanceWrapsAfterColumn311AndAfterRowOffset8) {
  struct Case {
    SequencerState before;
    int column, rowOffset;
  };
  const Case cases[] = {
      {{0, 0, true}, 1, 0},    {{310, 3, true}, 311, 3}, {{311, 0, true}, 0, 1},
      {{311, 7, false}, 0, 8}, {{311, 8, true}, 0, 0},
  };
  for (const Case& c : cases) {
    sequencerState = c.before;
    Tick();
    EXPECT_EQ(sequencerState.column, c.column) << c.before.column << "/" << c.before.rowOffset;
    EXPECT_EQ(sequencerState.rowOffset, c.rowOffset);
    EXPECT_EQ(sequencerState.phase, !c.before.phase);
  }
}

TEST_F(SequencerTest, FullCycleReadsRowsUpTo39AndRepeats) {
  // Column 0 has a note in row 39, which only voice 31 reaches, at row offset 8;
  // row 40 is never read. Column 311 is loud everywhere, yet column 0 after it
  // compares with silence, not with column 311.
  MusicCell(0, 39) = 12;
  MusicCell(0, 40) = 20;
  for (int row = 0; row < kMusicGridRows; ++row) MusicCell(311, row) = 12;

  const int cycle = kMusicGridColumns * kRowOffsetCount;
  for (int tick = 0; tick < 2 * cycle; ++tick) {
    const int column = tick % kMusicGridColumns;
    const int rowOffset = tick / kMusicGridColumns % kRowOffsetCount;
    std::vector<Message> expected;
    if (column == 0 && rowOffset == 8) expected.push_back(NoteOn(31, 12));
    if (column == 1 && rowOffset == 8) expected.push_back(NoteOn(31, 0));
    if (column == 311) {
      for (int j = 0; j < kVoiceCount; ++j) expected.push_back(NoteOn(j, 12));
    }
    ASSERT_EQ(NoteOns(Tick()), expected) << "tick " << tick;
  }
  EXPECT_EQ(sequencerState.column, 0);
  EXPECT_EQ(sequencerState.rowOffset, 0);
  EXPECT_TRUE(sequencerState.phase);
}

TEST_F(SequencerTest, ResetSequencerKeepsThePhase) {
  sequencerState = {200, 6, false};
  ResetSequencer();
  EXPECT_EQ(sequencerState.column, 0);
  EXPECT_EQ(sequencerState.rowOffset, 0);
  EXPECT_FALSE(sequencerState.phase);
  // So a restarted sample begins with the burst the stopped one was due.
  EXPECT_EQ(Tick().size(), 32u);
}

TEST_F(SequencerTest, FailedSendIsReportedOnceAndTheTickCompletes) {
  for (int j = 0; j < kVoiceCount; ++j) MusicCell(0, j) = 40;
  sequencerState.phase = false;  // burst plus 32 note-ons
  portable::midi.sendResults = std::vector<unsigned>(40, 0);
  portable::midi.sendResults[35] = 7;  // the fourth note-on fails
  const std::vector<Message> sent = Tick();
  EXPECT_EQ(sent.size(), 64u);
  EXPECT_EQ(sent[63], NoteOn(31, 40));
  ASSERT_EQ(portable::messageBoxes.size(), 1u);
  EXPECT_EQ(portable::messageBoxes[0].caption, "MIDI ERROR");
  EXPECT_EQ(portable::messageBoxes[0].text, "MIDI error 7");
  EXPECT_EQ(sequencerState.column, 1);
  EXPECT_TRUE(sequencerState.phase);
}

TEST_F(SequencerTest, BuildMusicGridScalesEscapeCountsOverTheView) {
  // An off-centre view: the bottom left corner is inside the unit disc, where
  // z -> z^2 never escapes (84 * 0.8 = 67); the other corners escape at once.
  saverSettings.juliaConstant = {0.0, 0.0};
  saverSettings.viewWindow = {-0.5, -0.5, 2.62, 2.06};
  BuildMusicGrid();
  EXPECT_EQ(MusicCell(0, 0), 67);
  EXPECT_EQ(MusicCell(311, 0), 0);
  EXPECT_EQ(MusicCell(0, 255), 0);
  EXPECT_EQ(MusicCell(311, 255), 0);
  // 1.125 escapes after 3 steps (1.27, 1.60, 2.57, then 6.58): trunc(2.4) = 2.
  saverSettings.viewWindow = {1.125, 0.0, 1.125 + 312.0 / 64, 1.0};
  BuildMusicGrid();
  EXPECT_EQ(MusicCell(0, 0), 2);

  // Every cell against the shared iteration at positions by repeated addition.
  saverSettings.juliaConstant = {-0.7269, 0.1889};
  saverSettings.viewWindow = {-1.6, -0.9, 1.3, 1.1};
  BuildMusicGrid();
  const double stepRe = (1.3 - -1.6) / 312;
  const double stepIm = (1.1 - -0.9) / 256;
  double im = -0.9;
  int mismatches = 0;
  int loud = 0;
  for (int row = 0; row < kMusicGridRows; ++row) {
    double re = -1.6;
    for (int column = 0; column < kMusicGridColumns; ++column) {
      const int n = EscapeIterate(re, im, -0.7269, 0.1889).count;
      const int expected = n * 4 / 5;
      mismatches += MusicCell(column, row) != expected;
      loud += expected >= 4;
      re += stepRe;
    }
    im += stepIm;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(loud, 1000);  // the view holds the set, not just fast escapes
}

TEST_F(SequencerTest, RealGridPlaysValidMessagesAndNeverChannel9) {
  saverSettings.juliaConstant = {-0.7269, 0.1889};
  saverSettings.viewWindow = {-1.6, -0.2, 1.3, 0.3};
  BuildMusicGrid();
  int noteOns = 0;
  for (int tick = 0; tick < kMusicGridColumns * kRowOffsetCount; ++tick) {
    for (const Message& m : Tick()) {
      ASSERT_NE(m.status & 0x0F, 9) << "tick " << tick;
      ASSERT_TRUE((m.status & 0xF0) == 0x80 || (m.status & 0xF0) == 0x90) << m;
      ASSERT_LT(m.data1, 128) << m;
      ASSERT_LE(m.data2, 64) << m;
      ASSERT_EQ(m.data2 % 4, 0) << m;
      noteOns += (m.status & 0xF0) == 0x90;
    }
  }
  EXPECT_GT(noteOns, 500);
}

}  // namespace

/*
 * Checks the MIDI output functions against the portable platform layer, which records device calls
 * in portable::midi.events and message boxes in portable::messageBoxes, and returns whatever
 * results a test scripts. A test scripts the results of opening, sending or error lookup, calls
 * the code, then compares the record with messages packed by hand. The records, the scripted
 * results and saverSettings are global, so a check that counts from the first entry needs them
 * reset beforehand.
 */
#include "music/midi_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explorer/module/settings.h"
#include "platform/portable/portable.h"
#include "tests/unit/support/test_support.h"

namespace {

class MidiOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
  // The capture is global too; a test that stops early must not leave it set, or later tests would
  // find no messages at the device.
  void TearDown() override { SetMidiCapture(nullptr); }
};

// Keeps the sends alone, in order, so open, reset, close and error lookups don't disturb a
// comparison. A send that was scripted to fail is in the record as well.
std::vector<std::uint32_t> SentMessages() {
  std::vector<std::uint32_t> sent;
  for (const portable::MidiEvent& event : portable::midi.events) {
    if (event.call == portable::MidiCall::shortMessage) sent.push_back(event.value);
  }
  return sent;
}

std::vector<std::uint32_t> ProgramChanges(std::uint32_t program) {
  std::vector<std::uint32_t> expected;
  for (std::uint32_t channel = 0; channel < 16; ++channel) {
    // Status in the low byte, program in the next: channel 3 with program 124 gives 0xC3 | 0x7C00
    // = 0x7CC3.
    expected.push_back((0xC0 + channel) | (program << 8));
  }
  return expected;
}

TEST_F(MidiOutputTest, PacksStatusAndDataIntoTheLowThreeBytes) {
  struct Case {
    std::uint8_t status, data1, data2;
    std::uint32_t packed;
  };
  const Case cases[] = {
      {0x90, 0x3C, 0x40, 0x00403C90},  // note on, middle C, velocity 64
      {0x8F, 0x6C, 0x00, 0x00006C8F},  // note off on channel 15
      {0xC0, 0x7C, 0x00, 0x00007CC0},  // program change
      {0xFF, 0xFF, 0xFF, 0x00FFFFFF},  // the top byte stays zero
  };
  for (const Case& c : cases) {
    SendShortMessage(c.status, c.data1, c.data2);
  }
  const std::vector<std::uint32_t> sent = SentMessages();
  // Stops here on a wrong count, since the loop below indexes cases by the position in sent.
  ASSERT_EQ(sent.size(), std::size(cases));
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i], cases[i].packed) << i;
  EXPECT_TRUE(portable::messageBoxes.empty());
}

TEST_F(MidiOutputTest, ReportMidiErrorChoosesTheTextByTheLookupResult) {
  struct Case {
    // What the platform's text lookup returns, not the error being reported; that one is 7 in
    // every case.
    unsigned lookupResult;
    std::string text;
  };
  const Case cases[] = {
      {0, "MIDI error 7"},  // the platform's own text (the recorder's wording)
      {9, "Strange error number returned!"},
      {11, "Specified pointer is invalid!"},
      {1, "Specified pointer is invalid!"},
  };
  for (const Case& c : cases) {
    // Comes before the scripted result, because a reset clears scripted results along with the
    // records.
    portable::ResetRecorders();
    portable::midi.errorTextResult = c.lookupResult;
    ReportMidiError(7);
    ASSERT_EQ(portable::messageBoxes.size(), 1u) << c.lookupResult;
    EXPECT_EQ(portable::messageBoxes[0].text, c.text);
    EXPECT_EQ(portable::messageBoxes[0].caption, "MIDI ERROR");
    EXPECT_EQ(portable::messageBoxes[0].icon, platform::BoxIcon::error);
    ASSERT_EQ(portable::midi.events.size(), 1u);
    EXPECT_EQ(portable::midi.events[0].call, portable::MidiCall::errorText);
    // The lookup is asked about the reported code, 7, whatever it then returns.
    EXPECT_EQ(portable::midi.events[0].value, 7u);
  }
}

TEST_F(MidiOutputTest, FailedOpenIsReturnedNotReported) {
  portable::midi.openResult = 2;
  const unsigned result = OpenMidiOutput();
  EXPECT_EQ(result, 2u);
  EXPECT_TRUE(portable::messageBoxes.empty());
  // The caller reports it: exactly one box for the code.
  ReportMidiError(result);
  ASSERT_EQ(portable::messageBoxes.size(), 1u);
  EXPECT_EQ(portable::messageBoxes[0].text, "MIDI error 2");

  // Also drops the scripted openResult, which is why the next open succeeds.
  portable::ResetRecorders();
  EXPECT_EQ(OpenMidiOutput(), 0u);
  EXPECT_TRUE(portable::midi.isOpen);
}

TEST_F(MidiOutputTest, FailedSendShowsOneBoxAndTheSenderGoesOn) {
  // The fourth and the sixth program change fail.
  portable::midi.sendResults = {0, 0, 0, 5, 0, 6};
  // Results are used up one per send, so channels 3 and 5 fail with 5 and 6, and the ten sends
  // after the list ends succeed. A failure must not cut the loop short: all sixteen messages are
  // still expected.
  SetUpInstrument(0);
  EXPECT_EQ(SentMessages(), ProgramChanges(0));
  ASSERT_EQ(portable::messageBoxes.size(), 2u);
  EXPECT_EQ(portable::messageBoxes[0].text, "MIDI error 5");
  EXPECT_EQ(portable::messageBoxes[1].text, "MIDI error 6");
  EXPECT_EQ(portable::messageBoxes[1].caption, "MIDI ERROR");
}

TEST_F(MidiOutputTest, SetUpInstrumentSendsOneProgramChangePerChannelInOrder) {
  SetUpInstrument(0);
  EXPECT_EQ(SentMessages(), ProgramChanges(0));  // C0 00 00, C1 00 00, ..., CF 00 00

  portable::ResetRecorders();
  SetUpInstrument(124);
  EXPECT_EQ(SentMessages(), ProgramChanges(124));
  // Valid programs without a list position go out unchanged too.
  portable::ResetRecorders();
  SetUpInstrument(100);
  EXPECT_EQ(SentMessages(), ProgramChanges(100));
}

TEST_F(MidiOutputTest, InstrumentSetUpMessagesAreTheMessagesSetUpInstrumentSends) {
  // A face with a synthesizer of its own sends these itself; nothing reaches the device.
  for (const int program : {0, 57, 100, 127, 128, -1}) {
    portable::ResetRecorders();
    const std::array<std::uint32_t, 16> messages = InstrumentSetUpMessages(program);
    // Checked before SetUpInstrument fills the record, so it shows that building the messages
    // sends nothing.
    EXPECT_TRUE(SentMessages().empty());
    SetUpInstrument(program);
    EXPECT_EQ(std::vector<std::uint32_t>(messages.begin(), messages.end()), SentMessages())
        << program;
  }
}

TEST_F(MidiOutputTest, OutOfRangeInstrumentSendsTheDefaultProgramAndKeepsTheSetting) {
  // 380 is 256 + 124: cut to a byte it would pass as program 124, so it tells a real range check
  // from truncation. The last value is the smallest int, written as a difference because
  // 2147483648 doesn't fit in an int.
  for (const int instrument : {128, 200, 256, 380, -1, -128, 2147483647, -2147483647 - 1}) {
    portable::ResetRecorders();
    saverSettings.instrument = instrument;
    SetUpInstrument(saverSettings.instrument);
    EXPECT_EQ(SentMessages(), ProgramChanges(0)) << instrument;
    EXPECT_EQ(saverSettings.instrument, instrument);
    EXPECT_EQ(InstrumentPositionForProgram(instrument), -1) << instrument;
  }
}

TEST_F(MidiOutputTest, OutOfRangeInstrumentSurvivesLoadAndSave) {
  testing_support::ScratchWindowsDirectory windows;
  // Has to be written before LoadSettings reads it.
  windows.Write("qvrn.ini", "[Tessivar]\r\nInstrument=300\r\n");
  LoadSettings();
  SetUpInstrument(saverSettings.instrument);
  EXPECT_EQ(SentMessages(), ProgramChanges(0));
  EXPECT_EQ(saverSettings.instrument, 300);
  ASSERT_TRUE(SaveSettings());
  // The file keeps the user's 300, not the program 0 that was played.
  EXPECT_NE(windows.Read("qvrn.ini").find("Instrument=300\r\n"), std::string::npos);
}

TEST_F(MidiOutputTest, PositionAndProgramMapBothWays) {
  struct Case {
    int position;
    int program;
    const char* name;
  };
  // Positions 0 to 95 equal their programs; from 96 on the program is 24 higher, so position 100
  // is program 124.
  const Case cases[] = {
      {0, 0, "Acoustic grand piano"}, {7, 7, "Clivinet"},
      {32, 32, "Acoustic base"},      {95, 95, "Pad 8 (sweep)"},
      {96, 120, "Guitar fret noise"}, {100, 124, "Telephone ring"},
      {103, 127, "Gunshot"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstrumentProgramForPosition(c.position), c.program) << c.position;
    EXPECT_EQ(InstrumentPositionForProgram(c.program), c.position) << c.program;
    EXPECT_STREQ(kInstrumentNames[c.position], c.name);
  }
  // Every position round-trips, and the programs without one are exactly 96..119.
  for (int position = 0; position < kInstrumentCount; ++position) {
    // A listed position without a program would give -1 on the way out and -1 again on the way
    // back, which fails here.
    EXPECT_EQ(InstrumentPositionForProgram(InstrumentProgramForPosition(position)), position);
  }
  for (int program = 0; program < 128; ++program) {
    // Comparing the two truth values checks both directions: no position inside the gap, and a
    // position for every program outside it.
    EXPECT_EQ(InstrumentPositionForProgram(program) == -1, program >= 96 && program <= 119)
        << program;
  }
  // 104 is the first position past the end of the list.
  for (const int position : {-1, 104, 1000}) {
    EXPECT_EQ(InstrumentProgramForPosition(position), -1) << position;
  }
}

TEST_F(MidiOutputTest, ResetAndCloseReachTheDevice) {
  ASSERT_EQ(OpenMidiOutput(), 0u);
  ResetMidiOutput();
  CloseMidiOutput();
  // Event 0 is the open itself, so reset and close follow at 1 and 2.
  ASSERT_EQ(portable::midi.events.size(), 3u);
  EXPECT_EQ(portable::midi.events[1].call, portable::MidiCall::reset);
  EXPECT_EQ(portable::midi.events[2].call, portable::MidiCall::close);
  EXPECT_FALSE(portable::midi.isOpen);
}

// The capture is a plain function with no state of its own, so what it collects lives here and
// outlasts a test.
std::vector<std::uint32_t> capturedForTest;
void CaptureForTest(std::uint32_t packed) { capturedForTest.push_back(packed); }

TEST_F(MidiOutputTest, CaptureTakesTheMessagesInsteadOfTheDevice) {
  capturedForTest.clear();
  portable::midi.sendResults = {5};  // would fail on the device
  SetMidiCapture(CaptureForTest);
  SetUpInstrument(124);
  SetMidiCapture(nullptr);
  EXPECT_EQ(capturedForTest, ProgramChanges(124));
  // With a failing result scripted, a message that still reached the device would show up both
  // here and as a box.
  EXPECT_TRUE(portable::midi.events.empty());
  EXPECT_TRUE(portable::messageBoxes.empty());
}

}  // namespace

// The module's one MIDI output: opening the default device, the instrument
// set-up, short messages, the error box, and the instrument list with its
// mapping between list positions and MIDI programs.
#pragma once

#include <array>
#include <cstdint>

// Opens the system's default output (the MIDI mapper). Returns the platform's
// result, 0 on success; reports nothing itself: the caller mutes and reports.
unsigned OpenMidiOutput();

// A program change with program on channels 0, 1, ..., 15, in that order.
// A program outside 0..127 goes out as InstrumentProgramToSend gives it.
void SetUpInstrument(int program);
// The same 16 messages, packed, for a face that sends them itself.
std::array<std::uint32_t, 16> InstrumentSetUpMessages(int program);

// Packs status (bits 0-7), data1 (bits 8-15) and data2 (bits 16-23) and sends
// them; a failure is shown at once with ReportMidiError and the caller goes on.
void SendShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

// One modal "MIDI ERROR" box with the platform's text for code.
void ReportMidiError(unsigned code);

// Ends every sounding note; the result is ignored.
void ResetMidiOutput();
// Closes the output; the result is ignored.
void CloseMidiOutput();

// The 32-bit value SendShortMessage hands to the platform.
inline std::uint32_t PackShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  return static_cast<std::uint32_t>(status) | static_cast<std::uint32_t>(data1) << 8 |
         static_cast<std::uint32_t>(data2) << 16;
}

// While a capture is set, SendShortMessage hands every packed message to it
// instead of the device (the command-line export records the music this way
// on every platform). nullptr sends to the device again.
using MidiCapture = void (*)(std::uint32_t packed);
void SetMidiCapture(MidiCapture capture);

// The error texts of our own.
inline constexpr const char* kMidiErrorCaption = "MIDI ERROR";
inline constexpr const char* kMidiUnknownErrorText = "Strange error number returned!";
inline constexpr const char* kMidiBadPointerText = "Specified pointer is invalid!";
inline constexpr unsigned kMidiErrorTextSize = 120;

// The instrument list of the "Instrument" combo box. Positions 0..95 are
// programs 0..95, positions 96..103 programs 120..127; programs 96..119 have
// no position.
inline constexpr int kInstrumentCount = 104;
extern const char* const kInstrumentNames[kInstrumentCount];

// The program of a list position 0..103; -1 for any other position.
int InstrumentProgramForPosition(int position);
// The list position of a program; -1 for programs without one (96..119 and
// anything outside 0..127).
int InstrumentPositionForProgram(int program);

// The program a program change carries for an "Instrument" setting. 0..127
// go out unchanged, also 96..119, which are valid programs the list just does
// not offer. Anything else (only a hand-edited settings file holds it) would
// put a data byte >= 128 into the message, which no device takes as a program
// change; it goes out as program 0, the default instrument, rather than a
// masked value that would pick an arbitrary sound (-1 would become 127,
// "Gunshot"). The stored setting itself is never changed.
int InstrumentProgramToSend(int instrument);

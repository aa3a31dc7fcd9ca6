/*
 * Builds short MIDI messages and sends them to the platform's device or, while one is set, to a
 * capture callback held in a single pointer shared by the whole file. The instrument set-up takes
 * the same path as notes, so a capture receives it too. A failed send ends in a message box, not
 * in a return value, so callers carry on without knowing. The instrument list skips a block of
 * programs, and two mapping functions translate between its positions and program numbers.
 */
#include "music/midi_output.h"

#include "platform/platform.h"

namespace {

constexpr int kChannelCount = 16;
constexpr std::uint8_t kProgramChange = 0xC0;
// List positions from here on stand for the eight sound effects, programs 120..127.
constexpr int kFirstEffectPosition = 96;
// Steps over programs 96 to 119, which the list leaves out: position 96 becomes program 120 and
// position 103 becomes 127.
constexpr int kEffectProgramShift = 24;

MidiCapture midiCapture = nullptr;

}  // namespace

// The index is the list position, not the program: entry 96, "Guitar fret noise", stands for
// program 120. Moving an entry would put its name on another program, and too few entries would
// leave null pointers at the end.
const char* const kInstrumentNames[kInstrumentCount] = {
    "Acoustic grand piano",
    "Bright acoustic piano",
    "Electric grand piano",
    "Honky-tonk-piano",
    "Rhodes piano",
    "Chorused piano",
    "Harpsichord",
    "Clivinet",
    "Celesta",
    "Glockenspiel",
    "Music box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular bells",
    "Dulcimer",
    "Hammond organ",
    "Percussive organ",
    "Rock organ",
    "Church organ",
    "Reed organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Nylon guitar",
    "Steel guitar",
    "Jazz guitar",
    "Clean guitar",
    "Muted guitar",
    "Overdriven guitar",
    "Distortion guitar",
    "Guitar harmonics",
    "Acoustic base",
    "Elec finger base",
    "Elec pick base",
    "Fretless base",
    "Slap base 1",
    "Slap bass 2",
    "Synth bass 1",
    "Synth bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo strings",
    "Pizzicato strings",
    "Orchestral harp",
    "Timpani",
    "String ensemble 1",
    "String ensemble 2",
    "Synth strings 1",
    "Synth strings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth voice",
    "Orchestra hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted trumpet",
    "French horn",
    "Brass section",
    "Synth brass 1",
    "Synth brass 2",
    "Soprano sax",
    "Alto sax",
    "Tenor sax",
    "Baritone sax",
    "Oboe",
    "English horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan flute",
    "Bottle blow",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (brass)",
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    "Guitar fret noise",
    "Breath noise",
    "Seashore",
    "Bird tweet",
    "Telephone ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

unsigned OpenMidiOutput() { return platform::MidiOpen(); }

std::array<std::uint32_t, 16> InstrumentSetUpMessages(int program) {
  static_assert(kChannelCount == 16);
  const auto sent = static_cast<std::uint8_t>(InstrumentProgramToSend(program));
  std::array<std::uint32_t, 16> messages{};
  for (int channel = 0; channel < kChannelCount; ++channel) {
    // The channel fills the low four bits of the status byte and, staying below 16, never carries
    // into the message type. Program 5 on channel 15 packs to 0x05CF.
    messages[channel] =
        PackShortMessage(static_cast<std::uint8_t>(kProgramChange + channel), sent, 0);
  }
  return messages;
}

void SetUpInstrument(int program) {
  for (const std::uint32_t packed : InstrumentSetUpMessages(program)) {
    // Each cast keeps the low byte, so 0x05CF comes apart into status 0xCF, data 5 and 0. A
    // failure on one channel does not stop the remaining ones.
    SendShortMessage(static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8),
                     static_cast<std::uint8_t>(packed >> 16));
  }
}

void SendShortMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
  const std::uint32_t packed = PackShortMessage(status, data1, data2);
  // Returning here keeps the platform out of it altogether, so a captured message needs no open
  // device and can raise no error box.
  if (midiCapture) {
    midiCapture(packed);
    return;
  }
  const unsigned result = platform::MidiShortMessage(packed);
  if (result != 0) ReportMidiError(result);
}

void ReportMidiError(unsigned code) {
  char text[kMidiErrorTextSize] = {};
  const unsigned result = platform::MidiErrorText(code, text, kMidiErrorTextSize);
  // The lookup's result chooses the text; 9 is its answer for a code without one.
  const char* shown = kMidiBadPointerText;
  // The terminator is forced into the last byte, index 119, so that a text filling the whole
  // buffer still ends inside it. A lookup result other than 0 or 9 keeps the bad pointer text.
  if (result == 0) {
    text[kMidiErrorTextSize - 1] = '\0';
    shown = text;
  } else if (result == 9) {
    shown = kMidiUnknownErrorText;
  }
  platform::ShowMessageBox(shown, kMidiErrorCaption, platform::BoxIcon::error);
}

void ResetMidiOutput() { platform::MidiReset(); }

void CloseMidiOutput() { platform::MidiClose(); }

void SetMidiCapture(MidiCapture capture) { midiCapture = capture; }

int InstrumentProgramForPosition(int position) {
  if (position < 0 || position >= kInstrumentCount) return -1;
  return position < kFirstEffectPosition ? position : position + kEffectProgramShift;
}

int InstrumentPositionForProgram(int program) {
  if (program >= 0 && program < kFirstEffectPosition) return program;
  // The lower bound is 96 + 24 = 120, so program 120 gives position 96 again, and 119 falls
  // through to -1.
  if (program >= kFirstEffectPosition + kEffectProgramShift && program <= 127) {
    return program - kEffectProgramShift;
  }
  return -1;
}

int InstrumentProgramToSend(int instrument) {
  return instrument >= 0 && instrument <= 127 ? instrument : 0;
}

// quorvane music: the saver's fractal music as a text dump or a Standard MIDI File.
#include <cstdio>
#include <string>
#include <vector>

#include "music/midi_output.h"
#include "music/sequencer.h"
#include "tools/cli.h"

namespace cli {
namespace {

constexpr long long kDefaultTicks = kMusicGridColumns;  // one pass over the columns

// 500 pulses per quarter note at 500000 microseconds per quarter (also every
// reader's default tempo) make one pulse exactly one millisecond, so every
// tick lands on a whole pulse whatever the tempo.
constexpr unsigned kPulsesPerQuarter = 500;
constexpr unsigned kMicrosecondsPerQuarter = 500000;
constexpr unsigned long long kMaxDelta = 0x0FFFFFFF;  // four bytes of variable-length number

// Every message the real code sends while capturing, in order.
std::vector<std::uint32_t> captured;
void Capture(std::uint32_t packed) { captured.push_back(packed); }

struct CaptureScope {
  CaptureScope() { SetMidiCapture(Capture); }
  ~CaptureScope() { SetMidiCapture(nullptr); }
};

struct TimedMessage {
  unsigned long long tick;  // sequencer tick; the set-up counts as tick 0
  std::uint32_t packed;
};

void PrintMessage(const char* when, std::uint32_t packed) {
  std::printf("%s %02x %02x %02x\n", when, packed & 0xFF, packed >> 8 & 0xFF, packed >> 16 & 0xFF);
}

void PutBigEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
    out.push_back(static_cast<unsigned char>(value >> shift));
  }
}

void PutDelta(std::vector<unsigned char>& out, unsigned long long delta) {
  if (delta > kMaxDelta) throw Failure{"the gap between two messages is too long for a MIDI file"};
  unsigned char groups[4];
  int count = 0;
  do {
    groups[count++] = static_cast<unsigned char>(delta & 0x7F);
    delta >>= 7;
  } while (delta != 0);
  while (count > 1) out.push_back(static_cast<unsigned char>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

// Format 0, one track: the tempo, the messages at tick x tempo ms, then the
// end of the track one tempo interval after the last tick began.
std::vector<unsigned char> StandardMidiFile(const std::vector<TimedMessage>& messages,
                                            unsigned long long ticks, unsigned long long tempo) {
  std::vector<unsigned char> track;
  PutDelta(track, 0);
  track.insert(track.end(), {0xFF, 0x51, 0x03});
  PutBigEndian(track, kMicrosecondsPerQuarter, 3);
  unsigned long long now = 0;
  for (const TimedMessage& message : messages) {
    const unsigned long long at = message.tick * tempo;
    PutDelta(track, at - now);
    now = at;
    const auto status = static_cast<unsigned char>(message.packed);
    track.push_back(status);
    track.push_back(static_cast<unsigned char>(message.packed >> 8));
    // Program change and channel pressure carry one data byte in a file.
    const unsigned kind = status & 0xF0u;
    if (kind != 0xC0 && kind != 0xD0)
      track.push_back(static_cast<unsigned char>(message.packed >> 16));
  }
  PutDelta(track, ticks * tempo - now);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});

  std::vector<unsigned char> file = {'M', 'T', 'h', 'd'};
  PutBigEndian(file, 6, 4);
  PutBigEndian(file, 0, 2);  // format 0
  PutBigEndian(file, 1, 2);  // one track
  PutBigEndian(file, kPulsesPerQuarter, 2);
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  PutBigEndian(file, static_cast<std::uint32_t>(track.size()), 4);
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

}  // namespace

int MusicCommand(Options& options) {
  const MusicRequest request = ParseMusicArguments(options, kDefaultTicks);
  if (request.wavFile) return MusicWavCommand(request);
  const auto& [ini, midiFile, dump, ticks, wavFile, soundfont] = request;

  // Like the saver, whatever "Mute" says: the export is the music it would play.
  const SaverSettings settings = LoadSettingsFrom(ini);
  const long long tempo = settings.masterTempo;
  if (midiFile && tempo <= 0) {
    throw Failure{"Master Tempo " + std::to_string(tempo) +
                  " is no interval to export (expected a positive number of ms)"};
  }

  // A freshly started saver: instrument set-up, the grid, the sequencer from its start.
  const CaptureScope scope;
  captured.clear();
  SetUpInstrument(settings.instrument);
  MusicGrid grid;
  BuildMusicGrid(grid, settings.viewWindow, settings.juliaConstant);
  SequencerState sequencer;

  std::vector<TimedMessage> messages;
  for (const std::uint32_t packed : captured) {
    if (dump) PrintMessage("setup", packed);
    messages.push_back({0, packed});
  }
  for (long long tick = 0; tick < ticks; ++tick) {
    captured.clear();
    SequencerStep(
        sequencer, grid, [](void*, std::uint32_t packed) { Capture(packed); }, nullptr);
    const std::string when = std::to_string(tick);
    for (const std::uint32_t packed : captured) {
      if (dump) PrintMessage(when.c_str(), packed);
      if (midiFile) messages.push_back({static_cast<unsigned long long>(tick), packed});
    }
  }
  if (midiFile) {
    const std::vector<unsigned char> bytes = StandardMidiFile(
        messages, static_cast<unsigned long long>(ticks), static_cast<unsigned long long>(tempo));
    WriteFile(*midiFile, bytes.data(), bytes.size());
  }
  return 0;
}

}  // namespace cli

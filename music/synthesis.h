// The fractal music as sound: a General MIDI synthesizer (FluidSynth, in
// process) that takes the same packed short messages the MIDI output sends and
// renders 16-bit stereo frames on demand, for offline export and for a live
// audio callback alike.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

inline constexpr const char* kDefaultSoundfont = "/usr/share/sounds/sf2/default-GM.sf2";
inline constexpr int kSynthesisRate = 44100;  // frames per second
inline constexpr int kSynthesisChannels = 2;  // interleaved left, right

// Why a SoundFont 2 file's chunks do not hold together (cut short, a part
// missing, a table of the wrong size), or empty when they do or when the file
// is a DLS bank. Only the chunk headers are read. The library is given no
// damaged bank: its helpers print their own lines on such files before they
// fail.
std::string SoundfontDamage(const std::string& path);

class Synthesizer {
 public:
  // A synthesizer playing soundfont; nullptr when the file is missing,
  // unreadable or no soundfont, with error set to one line naming the file.
  static std::unique_ptr<Synthesizer> Open(const std::string& soundfont, std::string& error);
  // Silences every note before the synthesizer goes.
  ~Synthesizer();
  Synthesizer(const Synthesizer&) = delete;
  Synthesizer& operator=(const Synthesizer&) = delete;

  // One short message packed as PackShortMessage does (status in bits 0-7):
  // program change, note on (velocity 0 ends the note) and note off, as a
  // device takes them; other kinds are ignored. Safe to call from another
  // thread than Render's.
  void Send(std::uint32_t packed);
  // The next frames of sound, frames x 2 samples, left first.
  void Render(std::int16_t* interleaved, int frames);
  // Releases every sounding note (each ends with its own release).
  void ReleaseAll();
  // Voices still sounding, their release included.
  int ActiveVoices() const;

 private:
  struct Handles;
  explicit Synthesizer(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

// The saver's music: played on the sound card, or written to a WAV file as
// the run goes (--audio-file), through the one atomic writer, so that a run
// that fails or is stopped leaves a whole file or none.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/settings_text.h"
#include "linux/saver_options.h"
#include "music/performance.h"
#include "music/synthesis.h"
#include "plumbing/output_file.h"

namespace saver {

class MusicFeed {
 public:
  ~MusicFeed();

  // Makes the audio file before anything is shown, so that a path that cannot
  // be written refuses the run at once; false, with the line said.
  bool OpenFile(const std::string& path, std::optional<double> seconds);

  // Finds somewhere to play (the file, else the sound card) and only then
  // loads the soundfont. No device or no soundfont: one line, and silence.
  void Start(const SaverSettings& settings, const SaverOptions& options);

  // For a file: the music up to frame. False once a write has failed (said once).
  bool WriteUntil(std::uint64_t frame);

  // Silences every note, closes the audio and puts the file in place, if any
  // music was made. False, with the system's reason said, when the file could
  // not be written whole; the old file at the path is then left as it was.
  bool Close();

 private:
  bool OpenDevice();

  std::unique_ptr<Synthesizer> synthesizer_;
  std::unique_ptr<MusicPerformance> performance_;
  SDL_AudioDeviceID device_ = 0;
  bool audioInitialised_ = false;
  std::unique_ptr<plumbing::OutputFile> file_;
  std::uint64_t dataBytes_ = 0;
  bool failed_ = false;
  bool full_ = false;
};

}  // namespace saver

#include "linux/music_feed.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>

#include "base/saver_timing.h"
#include "linux/saver_files.h"
#include "music/wav_writer.h"

namespace saver {
namespace {

// The sound card's block: about 23 ms of latency.
constexpr int kAudioFrames = 1024;

void Quiet(const char*, int, const char*, int, const char*, ...) {}

// ALSA, which SDL loads when it looks for a sound card, prints its own lines
// on standard error for every card it cannot find. The library is loaded here
// first (the process keeps one copy, so SDL gets this one) and told to keep
// quiet; our one line says what matters.
void SilenceAlsa() {
  static void* const library = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (library == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(library, "snd_lib_error_set_handler"))) {
    set(Quiet);
  }
}

}  // namespace

MusicFeed::~MusicFeed() { Close(); }

bool MusicFeed::OpenFile(const std::string& path, std::optional<double> seconds) {
  try {
    file_ = std::make_unique<plumbing::OutputFile>(path);
  } catch (const plumbing::FileError& error) {
    Say(error.what());
    return false;
  }
  // A file's header is filled in at the end. A pipe or a device cannot go
  // back: its header says the length asked for, or the most a WAV holds.
  std::uint64_t bytes = kMaxWavDataBytes / kWavFrameBytes * kWavFrameBytes;
  if (!file_->Seekable() && seconds) {
    bytes = std::min(bytes, static_cast<std::uint64_t>(std::llround(*seconds * kSynthesisRate)) *
                                kWavFrameBytes);
  }
  const auto header =
      WavHeader(static_cast<std::uint32_t>(file_->Seekable() ? 0 : bytes), kSynthesisRate);
  file_->Write(header.data(), header.size());
  return true;
}

void MusicFeed::Start(const SaverSettings& settings, const SaverOptions& options) {
  if (settings.mute) {
    if (options.audioFile) Say("muted (-mute): no audio file is written");
    return;
  }
  if (!file_ && !OpenDevice()) return;
  const std::string soundfont = options.soundfont ? *options.soundfont : kDefaultSoundfont;
  std::string error;
  synthesizer_ = Synthesizer::Open(soundfont, error);
  if (!synthesizer_) {
    Say(error + "; the music stays silent (--soundfont FILE picks another)");
    return;
  }
  // The music timer's interval as the Windows saver's timer has it.
  const std::uint64_t tempo = TimerInterval(static_cast<unsigned>(settings.masterTempo));
  // Ticks without end: as many as the frame arithmetic holds.
  const std::uint64_t ticks = UINT64_MAX / kSynthesisRate / tempo;
  performance_ =
      std::make_unique<MusicPerformance>(*synthesizer_, settings.instrument, settings.viewWindow,
                                         settings.juliaConstant, tempo, ticks);
  // The device was opened paused: it plays from here.
  if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
}

bool MusicFeed::OpenDevice() {
  SilenceAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Say(std::string("no audio device (") + SDL_GetError() + "); the music stays silent");
    return false;
  }
  audioInitialised_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = kSynthesisRate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = kSynthesisChannels;
  wanted.samples = kAudioFrames;
  wanted.callback = [](void* self, Uint8* stream, int bytes) {
    static_cast<MusicFeed*>(self)->performance_->Render(reinterpret_cast<std::int16_t*>(stream),
                                                        bytes / kWavFrameBytes);
  };
  wanted.userdata = this;
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, 0);
  if (device_ == 0) {
    Say(std::string("no audio device (") + SDL_GetError() + "); the music stays silent");
    return false;
  }
  return true;
}

bool MusicFeed::WriteUntil(std::uint64_t frame) {
  if (!file_ || failed_) return !failed_;
  if (!performance_ || full_) return true;
  std::int16_t block[2 * kAudioFrames];
  std::uint8_t bytes[sizeof block];
  while (performance_->FramesDone() < frame) {
    const int count =
        static_cast<int>(std::min<std::uint64_t>(kAudioFrames, frame - performance_->FramesDone()));
    const std::uint64_t size = static_cast<std::uint64_t>(count) * kWavFrameBytes;
    if (dataBytes_ + size > kMaxWavDataBytes) {
      Say("the audio file holds the most a WAV can (4 GiB); the rest of the music is not written");
      full_ = true;
      return true;
    }
    performance_->Render(block, count);
    // Little-endian whatever the host.
    for (int i = 0; i < 2 * count; ++i) {
      const auto sample = static_cast<std::uint16_t>(block[i]);
      bytes[2 * i] = static_cast<std::uint8_t>(sample);
      bytes[2 * i + 1] = static_cast<std::uint8_t>(sample >> 8);
    }
    file_->Write(bytes, size);
    dataBytes_ += size;
    if (!file_->Error().empty()) {
      Say("cannot write '" + file_->Path() + "': " + file_->Error());
      failed_ = true;
      return false;
    }
  }
  return true;
}

bool MusicFeed::Close() {
  if (synthesizer_) synthesizer_->ReleaseAll();
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (audioInitialised_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioInitialised_ = false;
  }
  bool ok = !failed_;
  // Only music that was made takes the old file's place: a run that never
  // got so far (no display, no soundfont) leaves it as it was.
  if (file_ && !failed_ && performance_) {
    if (file_->Seekable() && file_->Seek(0)) {
      const auto header = WavHeader(static_cast<std::uint32_t>(dataBytes_), kSynthesisRate);
      file_->Write(header.data(), header.size());
    }
    try {
      file_->Commit();
    } catch (const plumbing::FileError& error) {
      Say(error.what());
      ok = false;
    }
  }
  file_.reset();  // a file not committed is removed, the old one kept
  performance_.reset();
  synthesizer_.reset();  // all sounds off
  return ok;
}

}  // namespace saver

#include "music/synthesis.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

constexpr double kSynthesisGain = 0.6;

// FluidSynth prints its own errors on stderr; ours are one line each, so its
// messages are kept and the last one explains a failed load.
std::mutex logMutex;
std::string lastLibraryError;

void KeepMessage(int level, const char* message, void*) {
  if (level > FLUID_ERR || message == nullptr) return;
  const std::lock_guard<std::mutex> lock(logMutex);
  lastLibraryError = message;
}

void QuietLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
      fluid_set_log_function(level, KeepMessage, nullptr);
    }
  });
}

std::string TakeLibraryError() {
  const std::lock_guard<std::mutex> lock(logMutex);
  std::string text = std::move(lastLibraryError);
  lastLibraryError.clear();
  return text;
}

std::int16_t ToSample(float value) {
  // Rounded, clipped, and no dither: silence stays exactly 0.
  const float scaled = std::nearbyint(value * 32767.0f);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

}  // namespace

struct Synthesizer::Handles {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~Handles() {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
  }
};

Synthesizer::Synthesizer(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

std::unique_ptr<Synthesizer> Synthesizer::Open(const std::string& soundfont, std::string& error) {
  QuietLibraryLog();
  // The library's own check only says "failed"; the system says why.
  errno = 0;
  std::FILE* probe = std::fopen(soundfont.c_str(), "rb");
  if (probe == nullptr) {
    error = "cannot read soundfont '" + soundfont + "': " + std::strerror(errno ? errno : EIO);
    return nullptr;
  }
  char head[12] = {};
  const std::size_t got = std::fread(head, 1, sizeof head, probe);
  const bool readFailed = std::ferror(probe) != 0;
  std::fclose(probe);
  if (readFailed) {
    error = "cannot read soundfont '" + soundfont + "': " + std::strerror(errno ? errno : EIO);
    return nullptr;
  }
  // A RIFF file of SoundFont 2 or DLS banks; anything else the library's
  // helpers would complain about on stderr before failing.
  const bool riff =
      got == sizeof head && std::memcmp(head, "RIFF", 4) == 0 &&
      (std::memcmp(head + 8, "sfbk", 4) == 0 || std::memcmp(head + 8, "DLS ", 4) == 0);
  if (!riff) {
    error = "'" + soundfont + "' is not a soundfont (expected a SoundFont 2 or DLS file)";
    return nullptr;
  }

  auto handles = std::make_unique<Handles>();
  handles->settings = new_fluid_settings();
  if (handles->settings != nullptr) {
    fluid_settings_setnum(handles->settings, "synth.sample-rate", kSynthesisRate);
    // The sequencer's velocities stay at or below 64: a louder mix than the
    // library's default, which many notes at once still keep within range.
    fluid_settings_setnum(handles->settings, "synth.gain", kSynthesisGain);
    handles->synth = new_fluid_synth(handles->settings);
  }
  if (handles->synth == nullptr) {
    error = "cannot start the synthesizer for soundfont '" + soundfont + "'";
    return nullptr;
  }
  TakeLibraryError();
  if (fluid_synth_sfload(handles->synth, soundfont.c_str(), 1) == FLUID_FAILED) {
    const std::string why = TakeLibraryError();
    error = "'" + soundfont + "' is not a soundfont the synthesizer can load" +
            (why.empty() ? std::string() : " (" + why + ")");
    return nullptr;
  }
  return std::unique_ptr<Synthesizer>(new Synthesizer(std::move(handles)));
}

Synthesizer::~Synthesizer() { fluid_synth_all_sounds_off(handles_->synth, -1); }

void Synthesizer::Send(std::uint32_t packed) {
  const int status = static_cast<int>(packed & 0xFF);
  const int channel = status & 0x0F;
  const int data1 = static_cast<int>(packed >> 8 & 0x7F);
  const int data2 = static_cast<int>(packed >> 16 & 0x7F);
  fluid_synth_t* synth = handles_->synth;
  // A drum kit the soundfont lacks (a program change on channel 9) is no
  // failure: the device keeps its sound, as a MIDI device would.
  switch (status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth, channel, data1);
      break;
    case 0x90:
      if (data2 == 0) {
        fluid_synth_noteoff(synth, channel, data1);
      } else {
        fluid_synth_noteon(synth, channel, data1, data2);
      }
      break;
    case 0xC0:
      fluid_synth_program_change(synth, channel, data1);
      break;
    default:
      break;
  }
}

void Synthesizer::Render(std::int16_t* interleaved, int frames) {
  // A fixed block on the stack: a live audio callback must not allocate.
  constexpr int kBlock = 256;
  float block[kBlock * kSynthesisChannels];
  while (frames > 0) {
    const int count = std::min(frames, kBlock);
    fluid_synth_write_float(handles_->synth, count, block, 0, 2, block, 1, 2);
    for (int i = 0; i < count * kSynthesisChannels; ++i) interleaved[i] = ToSample(block[i]);
    interleaved += count * kSynthesisChannels;
    frames -= count;
  }
}

void Synthesizer::ReleaseAll() { fluid_synth_all_notes_off(handles_->synth, -1); }

int Synthesizer::ActiveVoices() const {
  return fluid_synth_get_active_voice_count(handles_->synth);
}

#include "music/synthesis.h"

#include <fluidsynth.h>
#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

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

// The DLS loader the library also tries reports through GLib; while a bank
// loads, nothing of that reaches stderr.
void IgnoreGlibMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

class QuietGlib {
 public:
  QuietGlib() : saved_(g_log_set_default_handler(IgnoreGlibMessage, nullptr)) {}
  ~QuietGlib() { g_log_set_default_handler(saved_, nullptr); }
  QuietGlib(const QuietGlib&) = delete;
  QuietGlib& operator=(const QuietGlib&) = delete;

 private:
  GLogFunc saved_;
};

// A RIFF file read chunk by chunk: only the headers, by seeking.
class RiffReader {
 public:
  explicit RiffReader(std::FILE* file) : file_(file) {
    if (std::fseek(file_, 0, SEEK_END) == 0) size_ = ftello(file_);
  }
  std::uint64_t Size() const { return size_ < 0 ? 0 : static_cast<std::uint64_t>(size_); }
  // The four-byte tag and the 32-bit size at offset; false past the end.
  bool Header(std::uint64_t offset, std::string& tag, std::uint64_t& size) {
    unsigned char bytes[8];
    if (offset + 8 > Size() || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(bytes, 1, 8, file_) != 8) {
      return false;
    }
    tag.assign(reinterpret_cast<const char*>(bytes), 4);
    size = static_cast<std::uint64_t>(bytes[4]) | static_cast<std::uint64_t>(bytes[5]) << 8 |
           static_cast<std::uint64_t>(bytes[6]) << 16 | static_cast<std::uint64_t>(bytes[7]) << 24;
    return true;
  }
  // The list type of a LIST chunk at offset.
  bool Tag(std::uint64_t offset, std::string& tag) {
    char bytes[4];
    if (offset + 4 > Size() || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
        std::fread(bytes, 1, 4, file_) != 4) {
      return false;
    }
    tag.assign(bytes, 4);
    return true;
  }

 private:
  std::FILE* file_;
  off_t size_ = -1;
};

// One level of chunks from begin to end: each within end, word-aligned.
struct Chunk {
  std::string tag;
  std::uint64_t data;  // offset of its contents
  std::uint64_t size;
};
bool ReadChunks(RiffReader& riff, std::uint64_t begin, std::uint64_t end,
                std::vector<Chunk>& chunks, std::string& damage) {
  for (std::uint64_t at = begin; at < end;) {
    Chunk chunk;
    if (at + 8 > end || !riff.Header(at, chunk.tag, chunk.size)) {
      damage = "a chunk header is cut short";
      return false;
    }
    chunk.data = at + 8;
    if (chunk.size > end - chunk.data) {
      damage = "chunk '" + chunk.tag + "' runs past its end";
      return false;
    }
    chunks.push_back(chunk);
    at = chunk.data + chunk.size + (chunk.size & 1);
  }
  return true;
}

// The three lists of a SoundFont 2 bank, and in the preset data the nine
// tables in their order, each whole records with at least the closing one.
std::string BankDamage(RiffReader& riff, std::uint64_t end) {
  std::vector<Chunk> lists;
  std::string damage;
  if (!ReadChunks(riff, 12, end, lists, damage)) return damage;
  const char* const kLists[] = {"INFO", "sdta", "pdta"};
  if (lists.size() < 3) return "it lacks the INFO, sample or preset part";
  std::vector<Chunk> parts[3];
  for (int i = 0; i < 3; ++i) {
    std::string type;
    if (lists[i].tag != "LIST" || lists[i].size < 4 || !riff.Tag(lists[i].data, type) ||
        type != kLists[i]) {
      return std::string("part ") + std::to_string(i + 1) + " is not the " + kLists[i] + " list";
    }
    if (!ReadChunks(riff, lists[i].data + 4, lists[i].data + lists[i].size, parts[i], damage)) {
      return damage;
    }
  }
  const auto version = std::find_if(parts[0].begin(), parts[0].end(),
                                    [](const Chunk& c) { return c.tag == "ifil"; });
  if (version == parts[0].end() || version->size != 4) return "it has no version (ifil)";
  if (!parts[1].empty() && parts[1][0].tag != "smpl") return "its sample part holds no samples";
  struct Table {
    const char* tag;
    std::uint64_t record;
  };
  constexpr Table kTables[] = {{"phdr", 38}, {"pbag", 4},  {"pmod", 10}, {"pgen", 4}, {"inst", 22},
                               {"ibag", 4},  {"imod", 10}, {"igen", 4},  {"shdr", 46}};
  if (parts[2].size() != std::size(kTables)) return "its preset part lacks tables";
  for (std::size_t i = 0; i < std::size(kTables); ++i) {
    const Chunk& table = parts[2][i];
    if (table.tag != kTables[i].tag || table.size < kTables[i].record ||
        table.size % kTables[i].record != 0) {
      return std::string("its table '") + kTables[i].tag + "' is damaged";
    }
  }
  return "";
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

std::string SoundfontDamage(const std::string& path) {
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                             &std::fclose);
  if (!file) return "it cannot be read";
  RiffReader riff(file.get());
  std::string tag, form;
  std::uint64_t size = 0;
  if (!riff.Header(0, tag, size) || tag != "RIFF" || !riff.Tag(8, form))
    return "it is no RIFF file";
  if (8 + size > riff.Size()) {
    return "it is cut short (" + std::to_string(riff.Size()) + " of " + std::to_string(8 + size) +
           " bytes)";
  }
  if (form == "DLS ") return "";
  if (form != "sfbk") return "it is no SoundFont 2 bank";
  return BankDamage(riff, 8 + size);
}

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
  if (const std::string damage = SoundfontDamage(soundfont); !damage.empty()) {
    error = "'" + soundfont + "' is a damaged soundfont: " + damage;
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
  int loaded;
  {
    const QuietGlib quiet;
    loaded = fluid_synth_sfload(handles->synth, soundfont.c_str(), 1);
  }
  if (loaded == FLUID_FAILED) {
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

#include "tools/cli_arguments.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "plumbing/output_file.h"
#include "render/work_scheduler.h"
#include "tools/video_plan.h"

namespace cli {

bool Options::Flag(const char* name) {
  if (Done() || args_[at_] != name) return false;
  ++at_;
  return true;
}

std::optional<std::string> Options::Value(const char* name) {
  if (Done() || args_[at_] != name) return std::nullopt;
  if (at_ + 1 >= args_.size()) throw Failure{std::string(name) + " needs a value"};
  const std::string& value = args_[at_ + 1];
  if (value.empty()) throw Failure{std::string(name) + " needs a value, not an empty text"};
  if (std::find(names_.begin(), names_.end(), value) != names_.end()) {
    throw Failure{std::string(name) + " needs a value, not the option '" + value + "'"};
  }
  at_ += 2;
  return args_[at_ - 1];
}

void Options::Unknown() const {
  throw Failure{"unexpected argument '" + args_[at_] + "' (try quorvane --help)"};
}

std::string Options::Positional() {
  if (Done()) throw Failure{"missing argument (try quorvane --help)"};
  return args_[at_++];
}

void SetOutput(std::optional<std::string>& output, std::string path, const char* name) {
  if (output) throw Failure{std::string(name) + " is given twice; each output is named once"};
  output = std::move(path);
}

bool SameFile(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  if (plumbing::SameFile(a, b)) return true;
  std::error_code error;
  const fs::path first = fs::absolute(a, error).lexically_normal();
  const fs::path second = fs::absolute(b, error).lexically_normal();
  return !error && first == second;
}

long long ParseInteger(const std::string& text, const char* what) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE) {
    throw Failure{std::string("bad ") + what + " '" + text + "': expected an integer"};
  }
  return value;
}

bool PictureFits(long long width, long long height) {
  constexpr long long kMaxPixels = 1LL << 28;
  return width >= 0 && height >= 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPixels;
}

void ParseSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  const Failure bad{"bad size '" + text + "': expected WxH, e.g. 640x480"};
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) throw bad;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != x && (text[i] < '0' || text[i] > '9')) throw bad;
  }
  const long long w = ParseInteger(text.substr(0, x), "width");
  const long long h = ParseInteger(text.substr(x + 1), "height");
  if (!PictureFits(w, h)) {
    throw Failure{"size '" + text + "' is too large (at most 32768 a side, 2^28 pixels)"};
  }
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

int ParseThreads(const std::string& text) {
  const Failure bad{"bad thread count '" + text + "': expected 1 to " +
                    std::to_string(kMaxRenderThreads)};
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) throw bad;
  if (text.size() > 3) throw bad;
  const int threads = std::stoi(text);
  if (threads < 1 || threads > kMaxRenderThreads) throw bad;
  return threads;
}

SettingsRequest ParseSettingsArguments(Options& options) {
  SettingsRequest request;
  options.Names({"--ini"});
  while (!options.Done()) {
    if (auto value = options.Value("--ini")) {
      request.ini = value;
    } else {
      options.Unknown();
    }
  }
  return request;
}

RenderRequest ParseRenderArguments(Options& options) {
  RenderRequest r;
  options.Names({"--swapped", "--antialias", "--ini", "--palettes", "--size", "--cycle", "--png",
                 "--indices", "--pixels", "--isa", "--threads"});
  while (!options.Done()) {
    if (options.Flag("--swapped")) {
      r.swapped = true;
    } else if (options.Flag("--antialias")) {
      r.antialias = true;
    } else if (auto v = options.Value("--ini")) {
      r.ini = v;
    } else if (auto v = options.Value("--palettes")) {
      r.palettes = v;
    } else if (auto v = options.Value("--size")) {
      ParseSize(*v, r.width, r.height);
    } else if (auto v = options.Value("--cycle")) {
      r.cycle = ParseInteger(*v, "cycle count");
    } else if (auto v = options.Value("--png")) {
      SetOutput(r.png, *v, "--png");
    } else if (auto v = options.Value("--indices")) {
      SetOutput(r.indices, *v, "--indices");
    } else if (auto v = options.Value("--pixels")) {
      SetOutput(r.pixels, *v, "--pixels");
    } else if (auto v = options.Value("--isa")) {
      r.isa = v;
    } else if (auto v = options.Value("--threads")) {
      r.threads = ParseThreads(*v);
    } else {
      options.Unknown();
    }
  }
  if (static_cast<int>(r.png.has_value()) + r.indices.has_value() + r.pixels.has_value() != 1) {
    throw Failure{"render needs exactly one of --png, --indices or --pixels"};
  }
  return r;
}

MusicRequest ParseMusicArguments(Options& options, long long defaultTicks) {
  MusicRequest r;
  r.ticks = defaultTicks;
  options.Names({"--ini", "--ticks", "--dump", "--midi", "--wav", "--soundfont"});
  while (!options.Done()) {
    if (auto v = options.Value("--ini")) {
      r.ini = v;
    } else if (auto v = options.Value("--ticks")) {
      r.ticks = ParseInteger(*v, "tick count");
      if (r.ticks < 0 || r.ticks > kMaxMusicTicks) {
        throw Failure{"bad tick count '" + *v + "': expected 0 to " +
                      std::to_string(kMaxMusicTicks)};
      }
    } else if (options.Flag("--dump")) {
      r.dump = true;
    } else if (auto v = options.Value("--midi")) {
      SetOutput(r.midiFile, *v, "--midi");
    } else if (auto v = options.Value("--wav")) {
      SetOutput(r.wavFile, *v, "--wav");
    } else if (auto v = options.Value("--soundfont")) {
      r.soundfont = v;
    } else {
      options.Unknown();
    }
  }
  if (static_cast<int>(r.dump) + r.midiFile.has_value() + r.wavFile.has_value() != 1) {
    throw Failure{"music needs exactly one of --dump, --midi or --wav"};
  }
  if (r.soundfont && !r.wavFile) throw Failure{"--soundfont goes with --wav"};
  return r;
}

PalettesRequest ParsePalettesArguments(Options& options) {
  PalettesRequest r;
  const std::string verb = options.Positional();
  if (verb != "build" && verb != "show") {
    throw Failure{"unknown palettes command '" + verb + "' (build or show)"};
  }
  r.build = verb == "build";
  r.input = options.Positional();
  const char* outputOption = r.build ? "-o" : "--png";
  std::optional<std::string> output;
  options.Names({outputOption});
  while (!options.Done()) {
    if (auto v = options.Value(outputOption)) {
      SetOutput(output, *v, outputOption);
    } else {
      options.Unknown();
    }
  }
  if (!output) {
    throw Failure{r.build ? "palettes build needs -o palettes.bin"
                          : "palettes show needs --png OUT"};
  }
  r.output = *output;
  return r;
}

SplashRequest ParseSplashArguments(Options& options) {
  SplashRequest r;
  options.Names({"--ini", "--palettes", "--bmp", "--ico", "--threads"});
  while (!options.Done()) {
    if (auto v = options.Value("--ini")) {
      r.ini = v;
    } else if (auto v = options.Value("--palettes")) {
      r.palettes = v;
    } else if (auto v = options.Value("--bmp")) {
      SetOutput(r.bmp, *v, "--bmp");
    } else if (auto v = options.Value("--ico")) {
      SetOutput(r.ico, *v, "--ico");
    } else if (auto v = options.Value("--threads")) {
      r.threads = ParseThreads(*v);
    } else {
      options.Unknown();
    }
  }
  if (!r.bmp && !r.ico) throw Failure{"splash needs --bmp OUT or --ico OUT"};
  if (r.bmp && r.ico && SameFile(*r.bmp, *r.ico)) {
    throw Failure{"--bmp and --ico name the same file '" + *r.ico + "'"};
  }
  return r;
}

long long ParseSeconds(const std::string& text) {
  const Failure bad{"bad seconds '" + text +
                    "': expected a number of seconds with at most three decimals, e.g. 20 or 1.5"};
  const std::size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  if ((whole.empty() && fraction.empty()) || fraction.size() > 3 ||
      (dot != std::string::npos && fraction.empty())) {
    throw bad;
  }
  for (const char c : whole + fraction) {
    if (c < '0' || c > '9') throw bad;
  }
  // Digits beyond a day's worth need not be read to be refused.
  const std::size_t digits = whole.find_first_not_of('0');
  if (digits != std::string::npos && whole.size() - digits > 6) {
    throw Failure{"seconds '" + text + "' is longer than a film can be (at most 86400)"};
  }
  long long ms = whole.empty() ? 0 : std::stoll(whole) * 1000;
  long long scale = 100;
  for (const char c : fraction) {
    ms += (c - '0') * scale;
    scale /= 10;
  }
  if (ms <= 0) throw Failure{"seconds '" + text + "' is no length for a film (more than 0)"};
  if (ms > kMaxFilmMs) {
    throw Failure{"seconds '" + text + "' is longer than a film can be (at most 86400)"};
  }
  return ms;
}

VideoRequest ParseVideoArguments(Options& options) {
  VideoRequest r;
  std::optional<std::string> out;
  options.Names({"--lossless", "--ini", "--palettes", "--soundfont", "--size", "--seconds", "--fps",
                 "--out"});
  while (!options.Done()) {
    if (options.Flag("--lossless")) {
      r.lossless = true;
    } else if (auto v = options.Value("--ini")) {
      r.ini = v;
    } else if (auto v = options.Value("--palettes")) {
      r.palettes = v;
    } else if (auto v = options.Value("--soundfont")) {
      r.soundfont = v;
    } else if (auto v = options.Value("--size")) {
      ParseSize(*v, r.width, r.height);
    } else if (auto v = options.Value("--seconds")) {
      r.milliseconds = ParseSeconds(*v);
    } else if (auto v = options.Value("--fps")) {
      const long long fps = ParseInteger(*v, "frame rate");
      if (fps < 1 || fps > kMaxFps) {
        throw Failure{"bad frame rate '" + *v + "': expected 1 to " + std::to_string(kMaxFps)};
      }
      r.fps = static_cast<int>(fps);
    } else if (auto v = options.Value("--out")) {
      SetOutput(out, *v, "--out");
    } else if (auto v = options.Value("--threads")) {
      r.threads = ParseThreads(*v);
    } else {
      options.Unknown();
    }
  }
  if (!out) throw Failure{"video needs --out FILE (.mp4, .webm or .mkv)"};
  r.out = *out;
  if (VideoFormatFor(r.out, r.lossless) == nullptr) {
    if (r.lossless) throw Failure{"--lossless films are .mkv files, not '" + r.out + "'"};
    throw Failure{"cannot tell the film format of '" + r.out +
                  "': the name must end in .mp4, .webm or .mkv"};
  }
  if (r.width < 2 || r.height < 2) {
    throw Failure{"a film needs a picture of at least 2x2 pixels"};
  }
  return r;
}

const VideoFormat* VideoFormatFor(const std::string& path, bool lossless) {
  for (const VideoFormat& format : kVideoFormats) {
    const std::string ending = format.extension;
    if (format.lossless != lossless || path.size() <= ending.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ending.size(); ++i) {
      const char c = path[path.size() - ending.size() + i];
      same = same && (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == ending[i];
    }
    if (same) return &format;
  }
  return nullptr;
}

}  // namespace cli

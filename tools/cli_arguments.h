// The tool's command lines: the option walker, the value parsers and each
// command's request, parsed whole before anything is read or written.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// A failure that ends the command with a one-line message on stderr.
struct Failure {
  std::string message;
};

// Walks "--name value" and "--flag" options; anything unknown is a Failure.
class Options {
 public:
  explicit Options(std::vector<std::string> args) : args_(std::move(args)) {}
  // The command's own option names: a value that is one of them is a Failure,
  // since the user left the value out (--png --antialias), and taking the name
  // would write a file called --antialias and drop the flag.
  void Names(std::vector<std::string> names) { names_ = std::move(names); }
  bool Done() const { return at_ >= args_.size(); }
  // The next argument if it is the option name (consumed), else false.
  bool Flag(const char* name);
  // The value after the option name, if the next argument is that option; an
  // empty value or one of the command's option names is a Failure.
  std::optional<std::string> Value(const char* name);
  // Fails on whatever argument is next.
  [[noreturn]] void Unknown() const;
  std::string Positional();

 private:
  std::vector<std::string> args_;
  std::vector<std::string> names_;
  std::size_t at_ = 0;
};

// Stores an output's path; naming the same output twice is a Failure rather
// than a silent choice of the last.
void SetOutput(std::optional<std::string>& output, std::string path, const char* name);
// Whether two output paths name one file (the same text, or the same file
// reached another way), so that one output would overwrite the other.
bool SameFile(const std::string& a, const std::string& b);

long long ParseInteger(const std::string& text, const char* what);
// The one size check of every picture the tool writes, made before anything is
// allocated: at most 32768 pixels a side and 2^28 pixels in all.
bool PictureFits(long long width, long long height);
inline constexpr long long kMaxPictureSide = 32768;
void ParseSize(const std::string& text, int& width, int& height);
// --threads N: the threads a render splits over, 1 to 256 (1: no threads at all).
int ParseThreads(const std::string& text);

struct SettingsRequest {
  std::optional<std::string> ini;
};

struct RenderRequest {
  std::optional<std::string> ini;
  std::optional<std::string> palettes;
  std::optional<std::string> png, indices, pixels;  // exactly one
  std::optional<std::string> isa;  // the kernels' instruction set; the widest when absent
  int width = 640;
  int height = 480;
  long long cycle = 0;
  bool swapped = false;
  bool antialias = false;
  int threads = 0;  // --threads N; 0: the processors this process may use
};

inline constexpr long long kMaxMusicTicks = 1000000;  // about 70 hours at the default tempo

struct MusicRequest {
  std::optional<std::string> ini;
  std::optional<std::string> midiFile;  // or else the dump, or the sound
  bool dump = false;
  long long ticks = 0;
  std::optional<std::string> wavFile;    // the music synthesized
  std::optional<std::string> soundfont;  // for the sound; the system's General MIDI one when absent
};

struct PalettesRequest {
  bool build = false;  // build SOURCE -o OUT, or show FILE --png OUT
  std::string input;
  std::string output;
};

struct SplashRequest {
  std::optional<std::string> ini, palettes, bmp, ico;
  int threads = 0;
};

struct VideoRequest {
  std::optional<std::string> ini, palettes, soundfont;
  std::string out;
  int width = 1920;
  int height = 1080;
  std::optional<long long> milliseconds;  // one palette loop when absent
  int fps = 30;
  bool lossless = false;
  int threads = 0;
};

// Seconds with at most three decimals, as whole milliseconds.
long long ParseSeconds(const std::string& text);

SettingsRequest ParseSettingsArguments(Options& options);
RenderRequest ParseRenderArguments(Options& options);
MusicRequest ParseMusicArguments(Options& options, long long defaultTicks);
PalettesRequest ParsePalettesArguments(Options& options);
SplashRequest ParseSplashArguments(Options& options);
// Also refuses a file name without a film's ending, before any work.
VideoRequest ParseVideoArguments(Options& options);

}  // namespace cli

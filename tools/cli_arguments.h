// The tool's command lines: one table of options per command, from which each
// command's request is parsed (whole, before anything is read or written),
// its refusals are made, and its usage and help are written.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plumbing/arguments.h"
#include "render/image_pipeline.h"

namespace cli {

// A failure that ends the command with a one-line message on stderr.
struct Failure {
  std::string message;
};

// The arguments after the command's name, taken one at a time.
using Options = plumbing::ArgumentList;

// --help or -h among a command's options: the command's help, printed instead
// of running it.
struct HelpWanted {
  std::string text;
};

// How an option's value is read, and so what is refused (by the walker's
// reader of its kind; the words are the tool's).
enum class ValueKind {
  none,     // a flag
  text,     // any text but an empty one
  output,   // a file the command writes, named at most once
  integer,  // a whole number from low to high
  size,     // WxH within the tool's picture limits
  threads,  // 1 to kMaxRenderThreads
  seconds,  // a film's length, at most three decimals
  instant,  // a time from the start, 0 to a film's longest, at most three decimals
};

// Whether a command line must name an option.
enum class Need {
  optional,
  required,  // always
  oneOf,     // exactly one of the command's oneOf options
  anyOf,     // at least one of the command's anyOf options
};

// One row of a command's table: everything the parser, its refusals, the
// usage and the help know of one option.
struct OptionSpec {
  const char* name;
  ValueKind kind;
  const char* value;  // the value's name in the usage ("FILE", "WxH"); "" for a flag
  std::string help;   // its line in the command's help
  Need need = Need::optional;
  long long low = 0;  // an integer's range (low > high: any integer)
  long long high = -1;
  const char* what = "";  // an integer's name in a refusal ("tick count")
  const char* hint = "";  // added to the refusal of a required option left out
};

// A command: its name ("render", "palettes build"), the operand that comes
// before its options ("SOURCE"; "" for none), what it makes, and its options.
struct CommandSpec {
  const char* name;
  const char* operand;
  const char* summary;
  std::vector<OptionSpec> options;
};

// Every command's table, in the order of the usage.
const std::vector<CommandSpec>& CommandSpecs();
// The whole tool's usage, and one command's help, made from the tables.
std::string Usage();
std::string CommandHelp(const CommandSpec& command);

// Whether two output paths name one file (the same text, or the same file
// reached another way), so that one output would overwrite the other.
bool SameFile(const std::string& a, const std::string& b);

long long ParseInteger(const std::string& text, const char* what);
// The one size check of every picture the tool writes, made before anything is
// allocated: at most 32768 pixels a side and 2^28 pixels in all.
bool PictureFits(long long width, long long height);
using ::kMaxPictureSide;
inline constexpr long long kMaxPicturePixels = 1LL << 28;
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
  int threads = 0;                          // --threads N; 0: the processors this process may use
  std::optional<long long> atMilliseconds;  // --at T: the frame shown T s after the start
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

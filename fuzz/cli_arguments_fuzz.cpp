// The tool's command lines: any arguments either fail with a message, ask for
// the command's help, or make a request that keeps the tool's limits.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "tools/cli_arguments.h"
#include "tools/video_plan.h"

namespace {

// The first argument names the command.
using fuzz::Arguments;
using fuzz::Check;
using fuzz::Given;

// Runs the parser that the command names and checks what it returns; a parser that refuses the
// arguments throws past these checks to the caller.
void Parse(const std::string& command, cli::Options& options) {
  if (command == "settings") {
    Check(Given(cli::ParseSettingsArguments(options).ini));
  } else if (command == "render") {
    const cli::RenderRequest r = cli::ParseRenderArguments(options);
    // Each bool adds 0 or 1, so the sum is 1 only when exactly one output was chosen.
    Check(r.png.has_value() + r.indices.has_value() + r.pixels.has_value() == 1);
    Check(cli::PictureFits(r.width, r.height));
    Check(Given(r.ini) && Given(r.palettes) && Given(r.png) && Given(r.indices) && Given(r.pixels));
  } else if (command == "music") {
    const cli::MusicRequest r = cli::ParseMusicArguments(options, 312);
    Check(r.ticks >= 0 && r.ticks <= cli::kMaxMusicTicks);
    Check(r.dump + r.midiFile.has_value() + r.wavFile.has_value() == 1);
  } else if (command == "video") {
    const cli::VideoRequest r = cli::ParseVideoArguments(options);
    Check(cli::PictureFits(r.width, r.height) && r.width >= 2 && r.height >= 2);
    Check(r.fps >= 1 && r.fps <= cli::kMaxFps && !r.out.empty());
    Check(!r.milliseconds || (*r.milliseconds > 0 && *r.milliseconds <= cli::kMaxFilmMs));
    Check(cli::VideoFormatFor(r.out, r.lossless) != nullptr);
  } else if (command == "palettes") {
    Check(!cli::ParsePalettesArguments(options).output.empty());
  } else {
    // Every other word, an empty one too, lands here, so no input is wasted on an unknown command.
    const cli::SplashRequest r = cli::ParseSplashArguments(options);
    Check(r.bmp || r.ico);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = Arguments(data, size);
  // Arguments returns at least one string, so front and erase are valid even for empty input. The
  // bytes "render", NUL, "x" give the command "render" and the one argument "x".
  const std::string command = args.front();
  args.erase(args.begin());
  cli::Options options(args);
  try {
    Parse(command, options);
    // Reached only when the parser did not throw. A failed Check aborts instead of throwing, so
    // the handlers below cannot hide it.
    Check(options.Done());  // every argument was taken
  } catch (const cli::Failure& failure) {
    Check(!failure.message.empty());
  } catch (const cli::HelpWanted& help) {
    Check(!help.text.empty());
  }
  return 0;
}

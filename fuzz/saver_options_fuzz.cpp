// The Linux saver's command lines: any arguments either are refused in one
// line, or give options and settings that keep the saver's ranges.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "linux/saver_options.h"

using fuzz::Arguments;
using fuzz::Check;
using fuzz::Given;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = Arguments(data, size);
  // The first argument is XSCREENSAVER_WINDOW (empty: not set).
  const std::string window = args.front();
  args.erase(args.begin());
  std::vector<std::string> errors;
  const saver::SaverOptions options =
      saver::ParseOptions(args, window.empty() ? nullptr : window.c_str(), errors);
  if (!errors.empty()) {
    Check(errors.size() == 1 && !errors[0].empty());
    // One line, unless it quotes an argument that holds a line break.
    bool breaks = window.find('\n') != std::string::npos;
    for (const std::string& arg : args) breaks = breaks || arg.find('\n') != std::string::npos;
    Check(breaks || errors[0].find('\n') == std::string::npos);
    return 0;
  }
  Check(!options.usage);
  Check(Given(options.ini) && Given(options.palettes) && Given(options.soundfont) &&
        Given(options.audioFile));
  Check(!options.seconds || (*options.seconds >= 0.001 && *options.seconds <= 366 * 86400.0));
  Check(!options.windowId || *options.windowId != 0);
  Check((options.surface == saver::Surface::foreignWindow) ==
        (options.root || options.windowId.has_value()));
  SaverSettings settings;
  saver::ApplyOverrides(options, settings, errors);
  Check(errors.empty());
  Check(settings.coloringAlgorithm >= 0 && settings.coloringAlgorithm < kAlgorithmCount);
  Check(settings.paletteIndex >= 0);
  Check(settings.redrawSpeed >= kRedrawSpeedMin && settings.redrawSpeed <= kRedrawSpeedMax);
  Check(settings.instrument >= 0 && settings.instrument <= 127);
  Check(settings.masterTempo >= kMasterTempoMin && settings.masterTempo <= kMasterTempoMax);
  return 0;
}

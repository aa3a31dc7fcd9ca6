#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace cli {
int SplashCommand(Options& options);  // tools/cli_splash.cpp
}  // namespace cli

namespace {

const char kUsage[] =
    "usage: quorvane settings [--ini FILE]\n"
    "       quorvane render [--ini FILE] [--palettes FILE] [--size WxH] [--antialias]\n"
    "                       [--swapped] [--cycle K] (--png OUT | --indices OUT | --pixels OUT)\n"
    "                       --antialias: the 2x2 supersampled preview; --swapped: the grey\n"
    "                       parameter-plane map over the view (the index image stays the\n"
    "                       plain render); --cycle K re-colours either from the index image\n"
    "       quorvane music [--ini FILE] [--ticks N] (--dump | --midi OUT.mid)\n"
    "                      N ticks of music (0..1000000, default 312: one pass)\n"
    "       quorvane palettes build SOURCE -o palettes.bin\n"
    "       quorvane palettes show palettes.bin --png OUT\n"
    "       quorvane splash [--ini FILE] [--palettes FILE] [--bmp OUT] [--ico OUT]\n";

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes as the native tool: no CR added before each newline.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  cli::Options options(std::vector<std::string>(argv + 2, argv + argc));
  try {
    if (command == "settings") return cli::SettingsCommand(options);
    if (command == "render") return cli::RenderCommand(options);
    if (command == "music") return cli::MusicCommand(options);
    if (command == "palettes") return cli::PalettesCommand(options);
    if (command == "splash") return cli::SplashCommand(options);
    throw cli::Failure{"unknown command '" + command + "' (try quorvane --help)"};
  } catch (const cli::Failure& failure) {
    std::fprintf(stderr, "quorvane: %s\n", failure.message.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvane: %s\n", error.what());
    return 1;
  }
}

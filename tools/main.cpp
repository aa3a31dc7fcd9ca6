#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "quorvane_version.h"
#include "tools/cli.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>

#endif

namespace cli {
std::vector<std::string> programArguments;
int SplashCommand(Options& options);  // tools/cli_splash.cpp
}  // namespace cli

namespace {

const char kUsage[] =
    "usage: quorvane settings [--ini FILE]\n"
    "       quorvane render [--ini FILE] [--palettes FILE] [--size WxH] [--antialias]\n"
    "                       [--swapped] [--cycle K] [--isa scalar|sse2|avx2|avx512]\n"
    "                       [--threads N] (--png OUT | --indices OUT | --pixels OUT)\n"
    "                       --antialias: the 2x2 supersampled preview; --swapped: the grey\n"
    "                       parameter-plane map over the view (the index image stays the\n"
    "                       plain render); --cycle K re-colours either from the index image;\n"
    "                       --isa runs that instruction set's kernels (default: the widest);\n"
    "                       --threads N renders on N threads (1..256; default: one for\n"
    "                       each processor this process may use; render, splash, video)\n"
    "       quorvane music [--ini FILE] [--ticks N] (--dump | --midi OUT.mid | --wav OUT.wav)\n"
    "                      [--soundfont FILE]\n"
    "                      N ticks of music (0..1000000, default 312: one pass); --wav\n"
    "                      synthesizes it (16-bit 44.1 kHz stereo, General MIDI soundfont)\n"
    "       quorvane video [--ini FILE] [--palettes FILE] [--size WxH] [--seconds S]\n"
    "                      [--fps N] [--lossless] [--soundfont FILE] [--threads N] --out FILE\n"
    "                      the cycling picture with its music: .mp4 (H.264, AAC), .webm\n"
    "                      (VP9, Opus), .mkv (H.264, AAC; FFV1, FLAC with --lossless);\n"
    "                      default 1920x1080, 30 fps, one palette loop\n"
    "       quorvane palettes build SOURCE -o palettes.bin\n"
    "       quorvane palettes show palettes.bin --png OUT\n"
    "       quorvane splash [--ini FILE] [--palettes FILE] [--bmp OUT] [--ico OUT]\n"
    "                       [--threads N]\n"
    "       quorvane --version\n";

// Messages quote what the user gave: control bytes (a NUL above all, which
// would end the line early) are shown as \xNN.
void PrintFailure(const std::string& message) {
  std::string shown;
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    }
  }
  std::fprintf(stderr, "quorvane: %s\n", shown.c_str());
}

int Run(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "--version" && argc == 2) {
    std::printf("quorvane %s\n", QUORVANE_VERSION);
    return 0;
  }
  cli::Options options(std::vector<std::string>(argv + 2, argv + argc));
  if (command == "settings") return cli::SettingsCommand(options);
  if (command == "render") return cli::RenderCommand(options);
  if (command == "music") return cli::MusicCommand(options);
  if (command == "video") return cli::VideoCommand(options);
  if (command == "palettes") return cli::PalettesCommand(options);
  if (command == "splash") return cli::SplashCommand(options);
  throw cli::Failure{"unknown command '" + command + "' (try quorvane --help)"};
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes as the native tool: no CR added before each newline.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  // A file-size limit then fails the write with a reason the tool reports,
  // and the temporary file goes, instead of the process being killed.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  try {
    cli::programArguments.assign(argv, argv + argc);
    const int result = Run(argc, argv);
    // Output that never arrived is a failure, whichever command wrote it.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      throw cli::Failure{std::string("cannot write to standard output: ") + std::strerror(errno)};
    }
    return result;
  } catch (const cli::Failure& failure) {
    PrintFailure(failure.message);
    return 1;
  } catch (const std::exception& error) {
    PrintFailure(error.what());
    return 1;
  }
}

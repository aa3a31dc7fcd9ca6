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
}  // namespace cli

namespace {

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

// The commands by the name that starts them.
struct Command {
  const char* name;
  int (*run)(cli::Options& options);
};
constexpr Command kCommands[] = {
    {"settings", cli::SettingsCommand}, {"render", cli::RenderCommand},
    {"music", cli::MusicCommand},       {"video", cli::VideoCommand},
    {"palettes", cli::PalettesCommand}, {"splash", cli::SplashCommand},
};

int Run(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fputs(cli::Usage().c_str(), argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if (command == "--version" && argc == 2) {
    std::printf("quorvane %s\n", QUORVANE_VERSION);
    return 0;
  }
  cli::Options options(std::vector<std::string>(argv + 2, argv + argc));
  for (const Command& known : kCommands) {
    if (command != known.name) continue;
    try {
      return known.run(options);
    } catch (const cli::HelpWanted& help) {
      std::fputs(help.text.c_str(), stdout);
      return 0;
    }
  }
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

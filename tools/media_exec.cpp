// The plain tool leaves sound and film to quorvane-media, the same tool built
// with FluidSynth and FFmpeg: linking their hundred-odd shared libraries into
// every run would cost each render, settings print and palette sheet more
// than the work itself. The two commands replace this process with the helper.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "plumbing/default_paths.h"
#include "tools/cli.h"

namespace cli {
namespace {

// Beside the tool in a build tree; libexec/quorvane/ beside bin/ when installed.
std::filesystem::path MediaHelper() {
  const std::optional<std::filesystem::path> program = plumbing::ProgramPath();
  if (!program) throw Failure{"cannot find the tool's own file to start quorvane-media"};
  const std::filesystem::path& self = *program;
  const std::filesystem::path directory = self.parent_path();
  for (const std::filesystem::path& candidate :
       {directory / "quorvane-media",
        directory.parent_path() / "libexec" / "quorvane" / "quorvane-media"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw Failure{"quorvane-media, which makes sound and films, is not installed beside '" +
                self.string() + "'"};
}

[[noreturn]] void ExecMediaHelper() {
  const std::filesystem::path helper = MediaHelper();
  std::vector<char*> arguments;
  for (const std::string& argument : programArguments) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  execv(helper.c_str(), arguments.data());
  throw Failure{"cannot start '" + helper.string() + "': " + std::strerror(errno)};
}

}  // namespace

int MusicWavCommand(const MusicRequest&) { ExecMediaHelper(); }

int VideoCommand(Options&) { ExecMediaHelper(); }

}  // namespace cli

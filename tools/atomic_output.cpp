#include "tools/atomic_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "tools/cli_arguments.h"

namespace cli {

AtomicOutput::AtomicOutput(const std::string& target) : target_(target) {
  const std::filesystem::path path(target);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw Failure{"cannot write '" + target + "': it is a directory"};
  }
  // Hidden, in the same directory: a rename within one file system is atomic.
  std::string pattern =
      (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw Failure{"cannot write '" + target + "': " + std::strerror(errno)};
  temporary_ = name.data();
  // mkstemp makes the file private; the result gets a new file's usual mode.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
}

AtomicOutput::~AtomicOutput() {
  if (!committed_) std::remove(temporary_.c_str());
}

void AtomicOutput::Commit() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw Failure{"cannot write '" + target_ + "': " + std::strerror(errno)};
  }
  committed_ = true;
}

}  // namespace cli

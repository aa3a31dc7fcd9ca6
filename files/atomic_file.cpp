#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace files {
namespace {

#ifdef _WIN32
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
int OpenFile(const std::string& path, int flags) { return ::_open(path.c_str(), flags, 0666); }
int WriteSome(int descriptor, const char* data, std::size_t size) {
  return ::_write(descriptor, data, static_cast<unsigned>(std::min<std::size_t>(size, 1 << 30)));
}
int Flush(int descriptor) { return ::_commit(descriptor); }
int CloseFile(int descriptor) { return ::_close(descriptor); }
int ProcessId() { return ::_getpid(); }
long long SeekTo(int descriptor, std::uint64_t offset) {
  return ::_lseeki64(descriptor, static_cast<long long>(offset), SEEK_SET);
}
const char* const kSeparators = "/\\";
#else
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
int OpenFile(const std::string& path, int flags) { return ::open(path.c_str(), flags, 0666); }
ssize_t WriteSome(int descriptor, const char* data, std::size_t size) {
  return ::write(descriptor, data, size);
}
int Flush(int descriptor) { return ::fsync(descriptor); }
int CloseFile(int descriptor) { return ::close(descriptor); }
int ProcessId() { return ::getpid(); }
off_t SeekTo(int descriptor, std::uint64_t offset) {
  return ::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET);
}
const char* const kSeparators = "/";
#endif

std::error_code SystemError(int error) { return {error, std::generic_category()}; }

// The file a path names, through any symbolic links, so that replacing it
// keeps the links; a dangling link is replaced like a missing file.
std::string ResolvedTarget(const std::string& path) {
#ifndef _WIN32
  struct stat status;
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
      const std::string target(resolved);
      std::free(resolved);
      return target;
    }
  }
#endif
  return path;
}

#ifdef __linux__
// An unnamed file in directory (O_TMPFILE), which a kill cannot leave behind:
// it has a name only once Commit links it in. -1 where the file system makes
// none, or where /proc, through which it is linked, is not there.
int OpenUnnamed(const std::string& directory, std::string& self) {
  const int descriptor =
      ::open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor < 0) return -1;
  self = "/proc/self/fd/" + std::to_string(descriptor);
  if (::access(self.c_str(), F_OK) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}
#endif

}  // namespace

std::error_code AtomicFile::Open(const std::string& path) {
  Discard();
  writeError_ = 0;
  target_ = ResolvedTarget(path);
  struct stat old;
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return SystemError(EISDIR);
#ifndef _WIN32
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or a pipe (/dev/stdout, a FIFO): written straight through.
    descriptor_ = OpenFile(target_, O_WRONLY | O_TRUNC | O_CLOEXEC);
    return descriptor_ < 0 ? SystemError(errno) : std::error_code();
  }
#endif
  const std::size_t slash = target_.find_last_of(kSeparators);
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  directory_ = directory;
  name_ = name;
#ifdef __linux__
  descriptor_ = OpenUnnamed(directory, unnamed_);
#endif
  // Elsewhere, and where it fails for any reason, a named temporary file, whose
  // failure is the one to report.
  if (descriptor_ < 0) {
    unnamed_.clear();
    descriptor_ = OpenNamedTemporary(temporary_);
  }
  if (descriptor_ < 0) {
    const int error = errno;
    temporary_.clear();
    return SystemError(error);
  }
#ifdef _WIN32
  (void)exists;  // the new file gets the directory's usual rights
#else
  if (exists && ::fchmod(descriptor_, old.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();
    return SystemError(error);
  }
#endif
  return {};
}

int AtomicFile::OpenNamedTemporary(std::string& temporary) {
  static unsigned counter = 0;
  int descriptor = -1;
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = directory_ + "." + name_ + "." + std::to_string(ProcessId()) + "." +
                std::to_string(counter++) + ".tmp";
    descriptor = OpenFile(temporary, kCreateFlags);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  return descriptor;
}

void AtomicFile::Discard() {
  if (descriptor_ >= 0) CloseFile(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
  unnamed_.clear();  // closed, it is gone
}

#ifdef __linux__
// Gives the unnamed file a name: the target's, where there is no file by it;
// else a temporary one beside it, renamed over the target (a link never
// replaces a name), which a kill in that instant leaves whole.
int AtomicFile::LinkUnnamed() {
  if (::linkat(AT_FDCWD, unnamed_.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  if (errno != EEXIST) return errno;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = directory_ + "." + name_ + "." + std::to_string(ProcessId()) + ".link" +
                 std::to_string(counter++) + ".tmp";
    if (::linkat(AT_FDCWD, unnamed_.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW) ==
        0) {
      return 0;  // Commit renames it over the target
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  temporary_.clear();
  return error;
}
#endif

void AtomicFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (writeError_ == 0 && size > 0) {
    const auto written = WriteSome(descriptor_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      writeError_ = written < 0 ? errno : ENOSPC;
      break;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

bool AtomicFile::Seek(std::uint64_t offset) {
  if (!Seekable() || descriptor_ < 0) return false;
  if (SeekTo(descriptor_, offset) < 0) {
    if (writeError_ == 0) writeError_ = errno;
    return false;
  }
  return true;
}

std::error_code AtomicFile::Commit() {
  std::error_code failure;
  if (writeError_ != 0) {
    failure = SystemError(writeError_);
    // A device need not keep its bytes; only a file is flushed to the disk.
  } else if (Seekable() && Flush(descriptor_) != 0) {
    failure = SystemError(errno);
  }
  bool linkedAtTarget = false;
#ifdef __linux__
  if (!failure && !unnamed_.empty()) {
    if (const int error = LinkUnnamed(); error != 0) failure = SystemError(error);
    linkedAtTarget = !failure && temporary_.empty();
    unnamed_.clear();
  }
#endif
  if (!failure) {
    const int closed = CloseFile(descriptor_);
    descriptor_ = -1;
    if (closed != 0) failure = SystemError(errno);
    // There was no file by the target's name to keep.
    if (failure && linkedAtTarget) std::remove(target_.c_str());
  }
  if (!failure && !temporary_.empty()) {
    std::filesystem::rename(temporary_, target_, failure);
    if (!failure) temporary_.clear();
  }
  if (failure) Discard();
  return failure;
}

std::error_code ReplaceFile(const std::string& path, const std::string& bytes) {
  AtomicFile file;
  if (const std::error_code failure = file.Open(path)) return failure;
  file.Write(bytes.data(), bytes.size());
  return file.Commit();
}

}  // namespace files

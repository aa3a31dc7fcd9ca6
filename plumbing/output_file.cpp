#include "plumbing/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>


#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace plumbing {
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

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)), target_(ResolvedTarget(path_)) {
  struct stat old;
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  // Refused at once, not by the rename at the end of all the work.
  if (exists && S_ISDIR(old.st_mode)) Fail(EISDIR);
#ifndef _WIN32
  if (exists && !S_ISREG(old.st_mode) && !S_ISDIR(old.st_mode)) {
    // A device or a pipe (/dev/stdout, a FIFO): written straight through.
    descriptor_ = OpenFile(target_, O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (descriptor_ < 0) Fail(errno);
    return;
  }
#endif
  const std::size_t slash = target_.find_last_of(kSeparators);
  const std::string directory = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
    temporary_ = directory + "." + name + "." + std::to_string(ProcessId()) + "." +
                 std::to_string(counter++) + ".tmp";
    descriptor_ = OpenFile(temporary_, kCreateFlags);
    if (descriptor_ < 0 && errno != EEXIST) break;
  }
  if (descriptor_ < 0) {
    const int error = errno;
    temporary_.clear();
    Fail(error);
  }
#ifdef _WIN32
  (void)exists;  // the new file gets the directory's usual rights
#else
  if (exists && S_ISREG(old.st_mode) && ::fchmod(descriptor_, old.st_mode & 07777) != 0) {
    const int error = errno;
    Discard();  // no destructor runs after a constructor throws
    Fail(error);
  }
#endif
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  if (descriptor_ >= 0) CloseFile(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

void OutputFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (error_ == 0 && size > 0) {
    const auto written = WriteSome(descriptor_, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : ENOSPC;
      break;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

void OutputFile::Commit() {
  if (error_ != 0) Fail(error_);
  // A device need not keep its bytes; only a file is flushed to the disk.
  if (!temporary_.empty() && Flush(descriptor_) != 0) Fail(errno);
  const int closed = CloseFile(descriptor_);
  descriptor_ = -1;
  if (closed != 0) Fail(errno);
  if (temporary_.empty()) return;
  std::error_code error;
  std::filesystem::rename(temporary_, target_, error);
  if (error) throw FileError("cannot write '" + path_ + "': " + error.message());
  temporary_.clear();
}

void OutputFile::Fail(int error) {
  throw FileError("cannot write '" + path_ + "': " + std::strerror(error));
}

std::string OutputFile::Error() const { return error_ != 0 ? std::strerror(error_) : ""; }

bool OutputFile::Seek(std::uint64_t offset) {
  if (temporary_.empty() || descriptor_ < 0) return false;
  if (SeekTo(descriptor_, offset) < 0) {
    if (error_ == 0) error_ = errno;
    return false;
  }
  return true;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace plumbing

/*
 * Opens input files without waiting on a silent FIFO and reads them up to a byte limit.
 * ReadBounded gets its stream from OpenInput, which on POSIX wraps the descriptor from
 * OpenInputDescriptor and on Windows calls fopen directly. Failures travel in errno until
 * ReadBounded turns them into a status and a text.
 */
#include "files/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace files {

#ifndef _WIN32
int OpenInputDescriptor(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return -1;
  const int flags = ::fcntl(descriptor, F_GETFL);
  // Only the open needs O_NONBLOCK; left on, a read from a pipe whose writer is idle would fail
  // with EAGAIN.
  if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // close may change errno, so the first error is kept and put back.
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return -1;
  }
  return descriptor;
}

std::FILE* OpenInput(const std::string& path) {
  const int descriptor = OpenInputDescriptor(path);
  if (descriptor < 0) return nullptr;
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
  }
  return file;
}
#else
int OpenInputDescriptor(const std::string& path) {
  return ::_open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::FILE* OpenInput(const std::string& path) { return std::fopen(path.c_str(), "rb"); }
#endif

BoundedRead ReadBounded(const std::string& path, std::size_t limit) {
  BoundedRead read;
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenInput(path), &std::fclose);
  const auto failed = [&read] {
    read.status = ReadStatus::failed;
    read.why = std::strerror(errno ? errno : EIO);
    return read;
  };
  if (!file) {
    if (errno == ENOENT) {
      read.status = ReadStatus::missing;
      return read;
    }
    return failed();
  }
  char buffer[65536];
  while (read.bytes.size() < limit) {
    const std::size_t wanted = std::min(sizeof buffer, limit - read.bytes.size());
    const std::size_t got = std::fread(buffer, 1, wanted, file.get());
    read.bytes.append(buffer, got);
    if (got < wanted) break;
  }
  // A directory opens on some systems and fails only here.
  if (std::ferror(file.get())) return failed();
  // With limit 10, a 10-byte file fills the loop, so one more byte is tried: EOF means complete.
  read.complete = read.bytes.size() < limit || std::fgetc(file.get()) == EOF;
  if (std::ferror(file.get())) return failed();
  return read;
}

}  // namespace files

// Reading the files a face is given (settings, palettes, soundfonts, sources):
// never waiting for a pipe that nobody writes to, and never more than the
// caller can use.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace files {

// Opens path for reading without waiting: a FIFO that no program writes to
// reads as empty at once instead of holding the reader until a writer comes.
// Reads then block as usual while a writer is there. -1 and errno on failure.
// On Windows, which has no such pipes, a plain binary open.
int OpenInputDescriptor(const std::string& path);
// The same as a stream ("rb"); null and errno on failure.
std::FILE* OpenInput(const std::string& path);

enum class ReadStatus { ok, missing, failed };

struct BoundedRead {
  ReadStatus status = ReadStatus::ok;
  std::string bytes;     // at most the limit
  bool complete = true;  // the input ended within the limit
  std::string why;       // the system's reason of a failure
};

// At most limit bytes of path, which may also be a pipe or a device, so that
// an endless input ends too. missing only when the file does not exist. A
// signal that interrupts a read fails it, so that a run asked to stop is not
// held by a pipe.
BoundedRead ReadBounded(const std::string& path, std::size_t limit);

}  // namespace files

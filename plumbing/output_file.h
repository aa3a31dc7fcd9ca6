// How the faces write a file: the tool's outputs, films, WAVs and the Linux
// saver's audio file, through the one writer below them (files::AtomicFile).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>

#include "files/atomic_file.h"

namespace plumbing {

// A file that could not be made or written: the message names the path and
// the system's reason, in one line.
struct FileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A files::AtomicFile that says its failures as FileErrors: the bytes go to a
// temporary file beside the target, which takes the target's place only when
// every byte is written and on the disk, so a write that fails part way (a
// full disk, a file-size limit) or a run that is stopped leaves the old file
// whole. The new file keeps the old one's permissions, and a symbolic link
// keeps pointing at the file it names. A device or a pipe (/dev/null,
// /dev/stdout, a FIFO) is written as it is, never replaced.
class OutputFile {
 public:
  // A FileError when the file cannot be made.
  explicit OutputFile(std::string path);
  // Removes the temporary file unless Commit put it in place.
  ~OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes at the current position. A failure is kept for Commit to
  // report, so that an encoder's callback can write without checking.
  void Write(const void* data, std::size_t size) {
    if (Stopped()) return;
    file_.Write(data, size);
  }
  // Moves the position of the next write; false where the output is a stream
  // (a device or a pipe), which cannot go back.
  bool Seek(std::uint64_t offset) { return file_.Seek(offset); }
  // True where Seek works: the output is a file of its own.
  bool Seekable() const { return file_.Seekable(); }
  // The first failed write's reason, or empty.
  std::string Error() const;
  const std::string& Path() const { return path_; }
  // The file the bytes go to until Commit (the temporary file, or the device
  // or pipe itself), for a library that reads back what it wrote.
  const std::string& WrittenPath() const { return file_.WrittenPath(); }
  // Puts the file in place of the target; a FileError if any step failed.
  void Commit();
  // Once the flag is set (a signal's stop), nothing more is written and the
  // commit fails, so that a stopped run leaves the old file as it was.
  void StopOn(const std::atomic<bool>& stop) { stop_ = &stop; }

 private:
  [[noreturn]] void Fail(const std::error_code& error) const;
  bool Stopped() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }

  std::string path_;  // as given, for messages
  files::AtomicFile file_;
  const std::atomic<bool>* stop_ = nullptr;
};

// True when two paths name the same existing file (through links), so that a
// command can refuse to write over one of its inputs.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace plumbing

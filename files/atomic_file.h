// The one way Quorvane replaces a file, below everything that writes one: the
// INI writer of the portable platform and the faces' outputs
// (plumbing::OutputFile) both go through it, so both keep the same promises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

namespace files {

// The bytes go to a temporary file beside the target, which is flushed to the
// disk and renamed over the target only when every byte is written, so a write
// that fails part way (a full disk, a file-size limit) or a run that is
// stopped leaves the old file whole and no temporary file behind. On Linux the
// temporary file has no name (O_TMPFILE) until it is linked in at the commit,
// so even a kill leaves nothing; where the file system makes no unnamed files
// it is a named one beside the target, as elsewhere. The new
// file keeps the old one's permissions, and a symbolic link keeps pointing at
// the file it names. A device or a pipe (/dev/null, /dev/stdout, a FIFO) is
// written as it is, never replaced: there is no file to keep.
//
// Failures are the system's error codes (errno values in the generic
// category, a rename's as the library gives it), for the caller to word.
class AtomicFile {
 public:
  AtomicFile() = default;
  // Removes the temporary file unless Commit put it in place.
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Makes the temporary file (or opens the device or pipe) for path. A
  // directory is refused at once, not by the rename at the end of all the work.
  std::error_code Open(const std::string& path);
  // Appends bytes at the current position. The first failure is kept for
  // Commit, so that an encoder's callback can write without checking.
  void Write(const void* data, std::size_t size);
  // Moves the position of the next write; false where the output is a stream
  // (a device or a pipe), which cannot go back.
  bool Seek(std::uint64_t offset);
  // True where Seek works: the output is a file of its own.
  bool Seekable() const { return !temporary_.empty() || !unnamed_.empty(); }
  // The errno of the first failed write, or 0.
  int WriteError() const { return writeError_; }
  // The file the bytes go to until Commit (the temporary file, or the device
  // or pipe itself).
  const std::string& WrittenPath() const {
    return !unnamed_.empty() ? unnamed_ : temporary_.empty() ? target_ : temporary_;
  }
  // Flushes and puts the file in place of the target; the first failure of
  // any step, after which nothing of the temporary file is left.
  std::error_code Commit();
  // Closes and removes the temporary file: the target stays as it was.
  void Discard();

 private:
  // A named temporary file's descriptor; -1 and errno when none can be made.
  int OpenNamedTemporary(std::string& temporary);
  // Names the unnamed file at the commit; 0 or an errno.
  int LinkUnnamed();

  std::string target_;     // the file replaced, through any symbolic links
  std::string directory_;  // the target's, with its separator, or empty
  std::string name_;       // the target's name in it
  std::string temporary_;  // the named temporary file, while there is one
  std::string unnamed_;    // the unnamed file as /proc/self/fd/N, while there is one
  int descriptor_ = -1;
  int writeError_ = 0;
};

// The whole of bytes as the file at path, through an AtomicFile.
std::error_code ReplaceFile(const std::string& path, const std::string& bytes);

}  // namespace files

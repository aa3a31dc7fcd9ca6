// The one way the tool writes a file.
#pragma once

#include <cstddef>
#include <string>

namespace cli {

// The bytes go to a temporary file beside the target, which takes the
// target's place only when every byte is written, so a write that fails part
// way (a full disk, a file-size limit) leaves the old file whole. The new file
// keeps the old one's permissions, and a symbolic link keeps pointing at the
// file it names. A device or a pipe is written as it is: there is no file to
// keep. Failures name the path and the system's reason.
class OutputFile {
 public:
  // A Failure when the file cannot be made.
  explicit OutputFile(std::string path);
  // Removes the temporary file unless Commit put it in place.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends bytes. A failure is kept for Commit to report, so that an
  // encoder's callback can write without checking.
  void Write(const void* data, std::size_t size);
  const std::string& Path() const { return path_; }
  // Puts the file in place of the target; a Failure if any step failed.
  void Commit();

 private:
  void Discard();
  [[noreturn]] void Fail(int error);

  std::string path_;       // as given, for messages
  std::string target_;     // the file replaced, through any symbolic links
  std::string temporary_;  // empty when writing the target directly
  int descriptor_ = -1;
  int error_ = 0;  // the first failed write's errno
};

}  // namespace cli

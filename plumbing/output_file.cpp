/*
 * Turns the error codes and errno values of the atomic writer into one-line FileErrors that name
 * the path, and keeps a stopped run from replacing its target.
 */
#include "plumbing/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace plumbing {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (const std::error_code error = file_.Open(path_)) Fail(error);
}

void OutputFile::Commit() {
  // Checked before the file's own commit: Write drops bytes once the flag is set, so the temporary
  // file may be short.
  if (Stopped()) {
    file_.Discard();
    Fail(std::error_code(EINTR, std::generic_category()));
  }
  if (const std::error_code error = file_.Commit()) Fail(error);
}

void OutputFile::Fail(const std::error_code& error) const {
  // errno values say themselves as strerror does; a rename's as the library words it.
  throw FileError("cannot write '" + path_ + "': " + error.message());
}

std::string OutputFile::Error() const {
  return file_.WriteError() != 0 ? std::strerror(file_.WriteError()) : "";
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error) && !error;
}

}  // namespace plumbing

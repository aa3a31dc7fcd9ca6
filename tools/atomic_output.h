// A file written whole or not at all: the command writes a temporary file
// beside the target, which takes the target's name only when all is written.
#pragma once

#include <string>

namespace cli {

class AtomicOutput {
 public:
  // Creates the temporary file at once, so an unwritable place fails before
  // any work; a Failure naming target says why.
  explicit AtomicOutput(const std::string& target);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Where to write; it exists, empty.
  const std::string& Path() const { return temporary_; }
  // Renames the written file to the target; a Failure when that fails.
  void Commit();

 private:
  std::string target_;
  std::string temporary_;
  bool committed_ = false;
};

}  // namespace cli

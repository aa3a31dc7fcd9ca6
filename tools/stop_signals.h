// Ctrl-C or a kill during a long export ends it between two steps, through
// the same clean-up as a failure, so that no temporary file stays behind.
#pragma once

#include <csignal>

namespace cli {

class StopOnSignals {
 public:
  StopOnSignals();
  // The handlers from before.
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;
  // A Failure when SIGINT or SIGTERM has come.
  void ThrowIfStopped() const;

 private:
  using Handler = void (*)(int);
  Handler previousInt_, previousTerm_;
};

}  // namespace cli

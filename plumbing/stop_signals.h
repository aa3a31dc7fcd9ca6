// A long run (a film, a WAV, the saver writing its audio file) ends on any
// signal that would end the process, between two of its steps and through the
// same clean-up as a failure: a file is finished whole or left as it was, and
// no temporary file stays behind. SIGKILL alone cannot be caught.
#pragma once

#include <atomic>

namespace plumbing {

class StopOnSignals {
 public:
  // Catches SIGINT and SIGTERM, and on POSIX also SIGHUP, SIGQUIT, SIGPIPE,
  // SIGALRM, SIGUSR1 and SIGUSR2. A blocking call that a signal interrupts
  // returns instead of going on, so that the flag is seen.
  StopOnSignals();
  // The handlers from before.
  ~StopOnSignals();
  StopOnSignals(const StopOnSignals&) = delete;
  StopOnSignals& operator=(const StopOnSignals&) = delete;

  // The first signal that came, or 0.
  int Signal() const;
  // Set when a signal came: a render's stop flag, which ends it within a band.
  static const std::atomic<bool>& Stopped();
};

}  // namespace plumbing

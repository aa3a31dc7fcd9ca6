/*
 * Turns SIGINT and SIGTERM into a stored number while a StopOnSignals lives; ThrowIfStopped polls
 * it and throws from ordinary code, where unwinding can run destructors.
 */
#include "tools/stop_signals.h"

#include <string>

#include "tools/cli_arguments.h"

namespace cli {
namespace {

// Volatile sig_atomic_t because a handler may portably store little else; nothing resets it, so
// each later check throws again.
volatile std::sig_atomic_t stopSignal = 0;
void RequestStop(int signal) { stopSignal = signal; }

}  // namespace

StopOnSignals::StopOnSignals()
    : previousInt_(std::signal(SIGINT, RequestStop)),
      previousTerm_(std::signal(SIGTERM, RequestStop)) {}

StopOnSignals::~StopOnSignals() {
  std::signal(SIGINT, previousInt_);
  std::signal(SIGTERM, previousTerm_);
}

void StopOnSignals::ThrowIfStopped() const {
  if (stopSignal != 0) {
    throw Failure{std::string("stopped by signal ") + std::to_string(stopSignal) +
                  "; nothing written"};
  }
}

}  // namespace cli

/*
 * While a StopOnSignals object lives, the listed signals only leave a note: the first one's number
 * and a flag that long runs poll. The constructor saves each old handler as it installs its own,
 * and the destructor puts them back. Neither note is cleared here, so a stop stays set for the
 * rest of the process.
 */
#include "plumbing/stop_signals.h"

#include <csignal>
#include <iterator>

namespace plumbing {
namespace {

volatile std::sig_atomic_t stopSignal = 0;
// Lock-free, so that a handler may set it.
std::atomic<bool> stopped{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void RequestStop(int signal) {
  // A SIGTERM that follows a SIGINT leaves SIGINT's number in place.
  if (stopSignal == 0) stopSignal = signal;
  stopped.store(true, std::memory_order_relaxed);
}

#ifdef _WIN32
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
using Saved = void (*)(int);
Saved saved[std::size(kStopSignals)];
void Catch(int index) { saved[index] = std::signal(kStopSignals[index], RequestStop); }
void Restore(int index) { std::signal(kStopSignals[index], saved[index]); }
#else
constexpr int kStopSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
// Room for one set of handlers: a second object alive at the same time would save RequestStop over
// the originals.
struct sigaction saved[std::size(kStopSignals)];
void Catch(int index) {
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked open or read returns EINTR
  sigaction(kStopSignals[index], &action, &saved[index]);
}
void Restore(int index) { sigaction(kStopSignals[index], &saved[index], nullptr); }
#endif

}  // namespace

StopOnSignals::StopOnSignals() {
  for (int i = 0; i < static_cast<int>(std::size(kStopSignals)); ++i) Catch(i);
}

StopOnSignals::~StopOnSignals() {
  for (int i = 0; i < static_cast<int>(std::size(kStopSignals)); ++i) Restore(i);
}

int StopOnSignals::Signal() const { return stopSignal; }

const std::atomic<bool>& StopOnSignals::Stopped() { return stopped; }

}  // namespace plumbing

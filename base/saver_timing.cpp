/*
 * Integer arithmetic for the saver window's timers, mouse travel and centring.
 */
#include "base/saver_timing.h"

namespace {
constexpr unsigned kShortestInterval = 10;         // the platform's shortest timer
constexpr unsigned kLongestInterval = 0x7FFFFFFF;  // the platform's longest timer
}  // namespace

unsigned TimerInterval(unsigned ms) {
  return ms < kShortestInterval ? kShortestInterval : ms > kLongestInterval ? kLongestInterval : ms;
}

unsigned CycleInterval(int redrawSpeed) {
  // Computed in long long so that extreme speeds cannot overflow: speed 20 gives 10 ms, speed 21
  // gives 0 and takes the shortest interval.
  const long long interval = 10LL * (21LL - redrawSpeed);
  if (interval <= 0) return kShortestInterval;
  return TimerInterval(interval < kLongestInterval ? static_cast<unsigned>(interval)
                                                   : kLongestInterval);
}

bool MouseTravelledTooFar(long long dx, long long dy) {
  return (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy) > kMouseTravelLimit;
}

int CentredOffset(int area, int picture) {
  // Area 100 and picture 131 give -31 / 2 = -15.
  return static_cast<int>((static_cast<long long>(area) - picture) / 2);
}

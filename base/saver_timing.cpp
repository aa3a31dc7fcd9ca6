#include "base/saver_timing.h"

namespace {
constexpr long long kShortestCycleInterval = 10;
constexpr long long kLongestInterval = 0x7FFFFFFF;  // the platform's longest timer
}  // namespace

unsigned CycleInterval(int redrawSpeed) {
  const long long interval = 10LL * (21LL - redrawSpeed);
  if (interval <= 0) return static_cast<unsigned>(kShortestCycleInterval);
  return static_cast<unsigned>(interval < kLongestInterval ? interval : kLongestInterval);
}

int CentredOffset(int area, int picture) {
  return static_cast<int>((static_cast<long long>(area) - picture) / 2);
}

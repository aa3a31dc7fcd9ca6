// The escape iteration of z -> z^2 + c shared by every colouring algorithm, the
// music grid and the grey maps, and the sample positions of a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/escape_limits.h"

struct EscapeResult {
  int count;  // EscapeCount, 0..84
  double x;   // exit point: z_n when escaped, z_84 otherwise
  double y;
};

// Runs the orbit of (x, y). onInside(x, y, xx, yy) sees every iterate that
// passed the escape test, before the next one is computed; the escaping
// iterate and z_84 are never shown to it. A NaN sum compares false, so such
// an orbit runs to the limit.
template <typename OnInside>
inline EscapeResult EscapeIterate(double x, double y, double cRe, double cIm, OnInside&& onInside) {
  int n = 0;
  for (;;) {
    const double xx = x * x;
    const double yy = y * y;
    if (xx + yy > kEscapeRadiusSquared) return {n, x, y};
    onInside(x, y, xx, yy);
    ++n;
    const double nextIm = (x + x) * y + cIm;
    x = (xx - yy) + cRe;
    y = nextIm;
    if (n == MaxIterations) return {n, x, y};
  }
}

inline EscapeResult EscapeIterate(double x, double y, double cRe, double cIm) {
  return EscapeIterate(x, y, cRe, cIm, [](double, double, double, double) {});
}

// Wrapping byte rule: the low eight bits of the two's-complement sum.
inline std::uint8_t IndexByte(int value, std::int32_t cycleOffset) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) +
                                   static_cast<std::uint32_t>(cycleOffset));
}

// Real parts of one row's sample points by repeated addition from startRe, in
// scratch, which belongs to the view being rendered. It only grows, so a render
// of an unchanged view allocates nothing.
const double* RowRealParts(std::vector<double>& scratch, int width, double startRe, double stepRe);

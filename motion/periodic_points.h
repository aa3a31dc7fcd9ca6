// Periodic points of z -> z^2 + c: the points whose orbit comes back to them
// after k steps, and their multipliers, the derivative of the k-th iterate
// there. Near a repelling one (a multiplier of modulus above 1) the Julia set
// repeats itself, scaled by the multiplier and turned by its argument, which
// is what an endless dive rides on.
#pragma once

#include <vector>

#include "base/types.h"

struct PeriodicPoint {
  double re = 0.0;
  double im = 0.0;
  int period = 0;             // the least k with f^k(p) = p
  double multiplierRe = 0.0;  // the product of 2 z over the cycle p, f(p), ...
  double multiplierIm = 0.0;
};

// The longest period the dive looks at: 2^k points solve f^k(z) = z, and
// beyond four the multipliers grow so large that one loop leaps too far.
inline constexpr int kMaxDivePeriod = 4;

// Every point of least period `period` (1 to kMaxDivePeriod), found as roots
// of f^k(z) - z all at once and polished by Newton's method. Empty for a
// constant that is not finite or a period outside the range.
std::vector<PeriodicPoint> PeriodicPoints(JuliaConstant c, int period);

// The repelling periodic point of period 1 to kMaxDivePeriod nearest to
// (re, im), the lower period first where two lie as near; false when there is
// none (a constant that is not finite).
bool NearestRepellingPoint(JuliaConstant c, double re, double im, PeriodicPoint& point);

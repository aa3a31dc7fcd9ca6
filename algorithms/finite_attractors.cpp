#include <cmath>

#include "algorithms/algorithms.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

// Room for z_0 .. z_83, the most iterates that can pass the escape test.
struct Orbit {
  double re[MaxIterations];
  double im[MaxIterations];
};

// The distance from the last inside point L = z_{n-1} to the earliest earlier
// point within 0.1 of it, x 2560; 3 (n - 1) when none came that close.
int FiniteAttractorsValue(double re, double im, double cRe, double cIm, Orbit& orbit) {
  int stored = 0;
  const int n = EscapeIterate(re, im, cRe, cIm, [&](double x, double y, double, double) {
                  orbit.re[stored] = x;
                  orbit.im[stored] = y;
                  ++stored;
                }).count;
  if (n < 2) return 0;
  const double lastRe = orbit.re[n - 1];
  const double lastIm = orbit.im[n - 1];
  for (int j = 0; j <= n - 2; ++j) {
    const double dRe = orbit.re[j] - lastRe;
    const double dIm = orbit.im[j] - lastIm;
    const double dist = std::sqrt(dRe * dRe + dIm * dIm);
    // The first match wins, not the nearest. NaN distances never match.
    if (dist < 0.1) return static_cast<int>(dist * 2560.0);
  }
  return 3 * (n - 1);
}

}  // namespace

void FiniteAttractorsRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  Orbit orbit;
  for (int col = 0; col < row.width; ++col) {
    const int value = FiniteAttractorsValue(row.re[col], row.im, row.cRe, row.cIm, orbit);
    out[col] = IndexByte(value, row.offset);
  }
}

void FiniteAttractorsRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output) {
  ColorRows(kFiniteAttractors, width, height, stepRe, stepIm, startRe, startIm, output);
}

#include <cmath>

#include "algorithms/algorithms.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

// The smallest trunc(128 |z_k|) over z_0 .. z_{n-1}, starting from 255. A
// tested iterate has modulus at most 2, so t <= 256 and the start is never raised.
int GaussianIntegersValue(double re, double im, double cRe, double cIm) {
  int minimum = 255;
  EscapeIterate(re, im, cRe, cIm, [&](double, double, double xx, double yy) {
    const double scaled = 128.0 * std::sqrt(xx + yy);
    // A NaN iterate passes the escape test yet has no distance to offer.
    if (std::isnan(scaled)) return;
    const int t = static_cast<int>(scaled);
    if (t < minimum) minimum = t;
  });
  return minimum;
}

}  // namespace

void GaussianIntegersRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  for (int col = 0; col < row.width; ++col) {
    out[col] = IndexByte(GaussianIntegersValue(row.re[col], row.im, row.cRe, row.cIm), row.offset);
  }
}

void GaussianIntegersRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output) {
  ColorRows(kGaussianIntegers, width, height, stepRe, stepIm, startRe, startIm, output);
}

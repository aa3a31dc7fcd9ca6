#include <cmath>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

struct Point {
  double re;
  double im;
};

// The acute angle between the step previous -> exit and the step before it,
// scaled so that a right angle would be 255. Steps that are (nearly)
// perpendicular, or a previous step of length 0 (q is NaN), give 0.
int CurvatureValue(Point beforePrevious, Point previous, Point exit) {
  const Point d1{previous.re - beforePrevious.re, previous.im - beforePrevious.im};
  const Point d2{exit.re - previous.re, exit.im - previous.im};
  const double nn = d1.re * d1.re + d1.im * d1.im;
  const double dot = d2.re * d1.re + d2.im * d1.im;
  const double q = dot / nn;
  if (!(std::fabs(q) > 1e-6)) return 0;
  const double cross = d2.im * d1.re - d1.im * d2.re;
  const double angle = std::atan((cross / nn) / q);
  // Infinite exit points can still make the angle NaN; TruncateOrZero makes it 0.
  return algorithms::TruncateOrZero(std::fabs(angle) * 2.0 / kPi * 255.0);
}

}  // namespace

// The chain of exit points in scan order: each pixel turns from the two exit
// points before it, which work carries from the end of one row to the next.
void CurvatureEstimationRow(const RowArgs& row, RowWork& work, std::uint8_t* out) {
  Point previous{work.previousRe, work.previousIm};
  Point beforePrevious{work.beforePreviousRe, work.beforePreviousIm};
  for (int col = 0; col < row.width; ++col) {
    const EscapeResult result = EscapeIterate(row.re[col], row.im, row.cRe, row.cIm);
    const Point exit{result.x, result.y};
    out[col] = IndexByte(CurvatureValue(beforePrevious, previous, exit), row.offset);
    beforePrevious = previous;
    previous = exit;
  }
  work.previousRe = previous.re;
  work.previousIm = previous.im;
  work.beforePreviousRe = beforePrevious.re;
  work.beforePreviousIm = beforePrevious.im;
}

void CurvatureEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                                double startIm, std::uint8_t* output) {
  ColorRows(kCurvatureEstimation, width, height, stepRe, stepIm, startRe, startIm, output);
}

#include <cmath>
#include <cstddef>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "saver/coloring_routine.h"

namespace {

constexpr double kPi = 3.141592653589793;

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

void CurvatureEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                                double startIm, std::uint8_t* output) {
  // The last two exit points in scan order; a row continues from the row below.
  Point previous{startRe, startIm};
  Point beforePrevious{-startRe, -startIm};
  ColorEachSample(width, height, stepRe, stepIm, startRe, startIm, output,
                  [&](double re, double im, const JuliaConstant& c) {
                    const EscapeResult result = EscapeIterate(re, im, c.re, c.im);
                    const Point exit{result.x, result.y};
                    const int value = CurvatureValue(beforePrevious, previous, exit);
                    beforePrevious = previous;
                    previous = exit;
                    return value;
                  });
}

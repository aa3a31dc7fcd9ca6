#include <cmath>
#include <cstddef>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "saver/coloring_routine.h"

namespace {

constexpr double kSmallReal = 1e-6;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kPiOver128 = 0.02454369260617026;

// 0..128: the angle of the exit point's line through the origin, so z and -z
// agree. Near the imaginary axis the quotient is useless and the sign decides.
int EscapeAngleValue(double x, double y) {
  double angle;
  if (std::fabs(x) < kSmallReal) {
    angle = y < 0.0 ? 0.0 : kPi;
  } else {
    angle = std::atan(y / x) + kHalfPi;
  }
  return algorithms::TruncateOrZero(angle / kPiOver128);
}

}  // namespace

void EscapeAngleRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                        double startIm, std::uint8_t* output) {
  ColorEachSample(width, height, stepRe, stepIm, startRe, startIm, output,
                  [](double re, double im, const JuliaConstant& c) {
                    const EscapeResult exit = EscapeIterate(re, im, c.re, c.im);
                    return EscapeAngleValue(exit.x, exit.y);
                  });
}

#include <cmath>
#include <cstddef>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "saver/coloring_routine.h"

namespace {

// n x |ln |z||. An exit point of exactly 0 makes the product infinite and an
// infinite modulus at n = 0 makes it NaN; both colour as 0.
int DistanceEstimationValue(const EscapeResult& exit) {
  const double modulus = std::sqrt(exit.x * exit.x + exit.y * exit.y);
  return algorithms::TruncateOrZero(static_cast<double>(exit.count) * std::fabs(std::log(modulus)));
}

}  // namespace

void DistanceEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                               double startIm, std::uint8_t* output) {
  ColorEachSample(width, height, stepRe, stepIm, startRe, startIm, output,
                  [](double re, double im, const JuliaConstant& c) {
                    return DistanceEstimationValue(EscapeIterate(re, im, c.re, c.im));
                  });
}

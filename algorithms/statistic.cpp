#include <cmath>
#include <cstddef>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "saver/coloring_routine.h"

namespace {

// 255 x the population standard deviation of the moduli of z_0 .. z_{n-1}.
int StatisticValue(double re, double im, const JuliaConstant& c) {
  double moduli[MaxIterations];
  int recorded = 0;
  double sum = 0.0;
  const EscapeResult exit =
      EscapeIterate(re, im, c.re, c.im, [&](double, double, double xx, double yy) {
        const double modulus = std::sqrt(xx + yy);
        moduli[recorded++] = modulus;
        sum += modulus;
      });
  const int n = exit.count;
  if (n == 0) return 0;
  const double mean = sum / n;
  double squares = 0.0;
  for (int k = 0; k < n; ++k) {
    const double deviation = moduli[k] - mean;
    squares += deviation * deviation;
  }
  const double variance = squares / n;
  // A NaN orbit (non-finite constant or view) spreads NaN; TruncateOrZero makes it 0.
  return algorithms::TruncateOrZero(255.0 * std::sqrt(variance));
}

}  // namespace

void StatisticRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                      double startIm, std::uint8_t* output) {
  ColorEachSample(width, height, stepRe, stepIm, startRe, startIm, output, StatisticValue);
}

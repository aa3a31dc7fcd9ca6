/*
 * Colours a pixel by how unevenly its orbit's distance from the origin varies. StatisticRoutine
 * passes the image to ColorRows, StatisticRow fills one row, and StatisticValue collects the
 * moduli while the orbit runs, then takes mean and variance from them. Pixels share no state.
 */
#include <cmath>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

// 255 x the population standard deviation of the moduli of z_0 .. z_{n-1}.
int StatisticValue(double re, double im, double cRe, double cIm) {
  // The callback runs once per inside iterate, at most MaxIterations times, so recorded stays
  // within the array and ends equal to exit.count.
  double moduli[MaxIterations];
  int recorded = 0;
  double sum = 0.0;
  const EscapeResult exit =
      EscapeIterate(re, im, cRe, cIm, [&](double, double, double xx, double yy) {
        const double modulus = std::sqrt(xx + yy);
        moduli[recorded++] = modulus;
        sum += modulus;
      });
  const int n = exit.count;
  // A start point already outside the radius records nothing; leaving here avoids 0 / 0.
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

void StatisticRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  for (int col = 0; col < row.width; ++col) {
    out[col] = IndexByte(StatisticValue(row.re[col], row.im, row.cRe, row.cIm), row.offset);
  }
}

void StatisticRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                      double startIm, std::uint8_t* output) {
  ColorRows(kStatistic, width, height, stepRe, stepIm, startRe, startIm, output);
}

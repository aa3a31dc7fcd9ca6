#include <cmath>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

// n x |ln |z||. An exit point of exactly 0 makes the product infinite and an
// infinite modulus at n = 0 makes it NaN; both colour as 0.
int DistanceEstimationValue(const EscapeResult& exit) {
  const double modulus = std::sqrt(exit.x * exit.x + exit.y * exit.y);
  return algorithms::TruncateOrZero(static_cast<double>(exit.count) * std::fabs(std::log(modulus)));
}

}  // namespace

void DistanceEstimationRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  for (int col = 0; col < row.width; ++col) {
    const EscapeResult exit = EscapeIterate(row.re[col], row.im, row.cRe, row.cIm);
    out[col] = IndexByte(DistanceEstimationValue(exit), row.offset);
  }
}

void DistanceEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                               double startIm, std::uint8_t* output) {
  ColorRows(kDistanceEstimation, width, height, stepRe, stepIm, startRe, startIm, output);
}

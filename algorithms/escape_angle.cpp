#include <cmath>

#include "algorithms/algorithms.h"
#include "algorithms/truncation.h"
#include "kernels/row_kernels.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/types.h"

namespace {

constexpr double kSmallReal = 1e-6;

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

void EscapeAngleRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  for (int col = 0; col < row.width; ++col) {
    const EscapeResult exit = EscapeIterate(row.re[col], row.im, row.cRe, row.cIm);
    out[col] = IndexByte(EscapeAngleValue(exit.x, exit.y), row.offset);
  }
}

void EscapeAngleRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                        double startIm, std::uint8_t* output) {
  ColorRows(kEscapeAngle, width, height, stepRe, stepIm, startRe, startIm, output);
}

// The grey maps of the dialog's pictures: the parameter plane (also the large
// view's picture while swapped) and the Julia set of c.
#pragma once

#include <cstdint>
#include <vector>

#include "base/types.h"

// A grey pixel for an escape count n: B = G = R = 255 - 3n, fourth byte 0.
inline std::uint32_t GreyPixel(int n) {
  const std::uint32_t level = static_cast<std::uint32_t>(255 - 3 * n);
  return level | level << 8 | level << 16;
}

// The parameter plane: each sample p iterates z -> z^2 + p from z0 = p.
// Rows from startIm upward, columns from startRe rightward by repeated
// addition, into width x height pixels; no palette, offset or progress.
// rowScratch holds the row's real parts and belongs to the caller's view.
void RenderParameterMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, std::vector<double>& rowScratch);

// The Julia set of c in grey over the same kind of grid.
void RenderJuliaGreyMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, std::vector<double>& rowScratch,
                        JuliaConstant c);

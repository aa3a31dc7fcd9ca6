// The dialog's pictures beyond the coloured Julia view: the grey maps of the
// parameter plane and of the Julia set of c, the small map that shows one of
// them, and the geometry that ties the large view to the complex plane.
#pragma once

#include <cstdint>
#include <vector>

#include "saver/types.h"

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

// The Julia set of the current c, in grey, into the SmallMap's own pixels.
void RenderJuliaMap(double stepRe, double stepIm, double startRe, double startIm);

// The SmallMap for the current swap state (the parameter plane, or while
// swapped the Julia set of c over the Julia home window), then uploaded into
// its bitmap. Invalidates nothing.
void RenderSmallMap();

// The ViewWindow point at (x, y) from the LargeView's top-left corner.
void LargeViewToComplex(int x, int y, double& re, double& im);

// The home windows of the ViewWindow.
inline constexpr ViewWindow kJuliaHomeWindow = {-1.575, -1.1, 1.575, 1.1};
inline constexpr ViewWindow kParameterHomeWindow = {-2.0, -1.0, 0.5, 1.0};

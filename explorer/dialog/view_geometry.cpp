/*
 * Converts between picture pixels and points of the complex plane, in both directions, and derives
 * new view windows from pixel positions. The large view's functions read the window in
 * saverSettings and the sizes in configDialogState at every call, so a result holds only until
 * either changes. ZoomAbout and ShowRectangle write that window: each builds a candidate, tests
 * its corners and stores it whole or not at all. Pixel rows run down while imaginary values run
 * up, hence the reversed imaginary terms.
 */
#include "explorer/dialog/view_geometry.h"

#include <algorithm>
#include <cmath>

#include "base/escape.h"
#include "base/settings_text.h"
#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/settings.h"

namespace {
// Far outside every picture, yet well inside what drawing calls take.
constexpr double kFarAway = 1 << 30;
}  // namespace

int TruncateToCoordinate(double value) {
  // NaN is the one value unequal to itself. It is caught first because both range tests below are
  // false for it, and casting it to int is undefined.
  if (value != value) return static_cast<int>(-kFarAway);
  if (value < -kFarAway) return static_cast<int>(-kFarAway);
  if (value > kFarAway) return static_cast<int>(kFarAway);
  return static_cast<int>(value);
}

void MapToComplex(const ViewWindow& plane, int width, int height, int x, int y, double& re,
                  double& im) {
  // Over -2..0.5 on 250 columns, x = 100 gives 100 * 2.5 / 250 - 2 = -1. Column 0 gives reMin;
  // reMax belongs to x = width, one past the last column.
  re = x * (plane.reMax - plane.reMin) / width + plane.reMin;
  im = plane.imMax - (plane.imMax - plane.imMin) * y / height;
}

void MapToJulia(const ViewWindow& plane, int width, int height, int x, int y, double& re,
                double& im) {
  re = (plane.reMax - plane.reMin) * x / width + plane.reMin;
  im = (plane.imMin - plane.imMax) * y / height + plane.imMax;
}

void SmallMapToComplex(int x, int y, double& re, double& im) {
  const ConfigDialogState& d = configDialogState;
  MapToComplex(kParameterHomeWindow, d.smallMapWidth, d.smallMapHeight, x, y, re, im);
}

void SmallMapToJuliaHome(int x, int y, double& re, double& im) {
  const ConfigDialogState& d = configDialogState;
  MapToJulia(kJuliaHomeWindow, d.smallMapWidth, d.smallMapHeight, x, y, re, im);
}

ViewWindow FitWindow(const ViewWindow& window, int width, int height) {
  const double spanRe = window.reMax - window.reMin;
  const double spanIm = window.imMax - window.imMin;
  if (width <= 0 || height <= 0 || !std::isfinite(spanRe) || !std::isfinite(spanIm) ||
      spanRe == 0 || spanIm == 0) {
    return window;
  }
  // Each side's pixel, and the larger one, which both sides then take.
  const double pixelRe = std::abs(spanRe) / width;
  const double pixelIm = std::abs(spanIm) / height;
  const double pixel = std::max(pixelRe, pixelIm);
  // Less than a hundredth of a pixel across the picture: square as it is.
  if ((pixel - std::min(pixelRe, pixelIm)) * std::max(width, height) <= 0.01 * pixel) return window;
  ViewWindow fitted = window;
  // About the centre, halves first: corners near the largest double stay finite.
  const auto widen = [](double& low, double& high, double span) {
    const double centre = low / 2 + high / 2;
    low = centre - span / 2;
    high = centre + span / 2;
  };
  // A 4 x 2 window on 200 x 200 has pixels of 0.02 and 0.01, so the imaginary side grows to 0.02 *
  // 200 = 4 and -1..1 becomes -2..2. copysign keeps a mirrored side's negative span.
  if (pixelRe < pixel) {
    widen(fitted.reMin, fitted.reMax, std::copysign(pixel * width, spanRe));
  } else {
    widen(fitted.imMin, fitted.imMax, std::copysign(pixel * height, spanIm));
  }
  return fitted;
}

bool ZoomAbout(int x, int y, double a) {
  double re = 0;
  double im = 0;
  LargeViewToComplex(x, y, re, im);
  ViewWindow& v = saverSettings.viewWindow;
  const ViewWindow old = v;
  ViewWindow z;
  // The distance from the fixed point to the low end is scaled by a. With a = 0.5 about 1 in 0..4,
  // the new side is 0.5..2.5, and 1 still lies a quarter of the way along.
  z.imMin = im - a * (im - old.imMin);
  z.imMax = z.imMin + a * (old.imMax - old.imMin);
  z.reMin = re - a * (re - old.reMin);
  z.reMax = z.reMin + a * (old.reMax - old.reMin);
  // The ends: out, where the settings file would clamp the window (and the
  // doubles overflow further on); in, where the window has no width or height
  // left, from which no zoom out comes back.
  const auto within = [a](double value) {
    // Zooming in needs only finite corners, so a window already past the limit can still shrink.
    // NaN fails both tests and is refused.
    return std::abs(value) <= kLargestSavedCoordinate || (a <= 1 && std::isfinite(value));
  };
  if (!within(z.reMin) || !within(z.reMax) || !within(z.imMin) || !within(z.imMax) ||
      z.reMax == z.reMin || z.imMax == z.imMin) {
    return false;
  }
  v = z;
  return true;
}

bool ShowRectangle(double left, double top, double right, double bottom) {
  ViewWindow& v = saverSettings.viewWindow;
  const ConfigDialogState& d = configDialogState;
  if (d.largeViewWidth <= 0 || d.largeViewHeight <= 0) return false;
  // Both lambdas read v by reference, so v must stay untouched until all four corners are
  // computed. In a 400-pixel view of -2..2, left = 100 and right = 300 give -1..1.
  const auto re = [&](double x) { return (v.reMax - v.reMin) * x / d.largeViewWidth + v.reMin; };
  const auto im = [&](double y) { return (v.imMin - v.imMax) * y / d.largeViewHeight + v.imMax; };
  const ViewWindow z{re(left), im(bottom), re(right), im(top)};
  // One side larger than the view is enough to count as outward. A plain shift keeps the size, so
  // its corners need only be finite.
  const bool outward = right - left > d.largeViewWidth || bottom - top > d.largeViewHeight;
  const auto within = [outward](double value) {
    return std::abs(value) <= kLargestSavedCoordinate || (!outward && std::isfinite(value));
  };
  if (!within(z.reMin) || !within(z.reMax) || !within(z.imMin) || !within(z.imMax) ||
      z.reMax == z.reMin || z.imMax == z.imMin) {
    return false;
  }
  v = z;
  return true;
}

const char* ZoomEndText(double a) {
  return a > 1 ? "As far out as it goes" : "As far in as it goes";
}

ClientPoint MapMarkerPosition(const ViewWindow& plane, int width, int height, int left, int top) {
  const JuliaConstant& c = saverSettings.juliaConstant;
  // The inverse of MapToComplex; the corner offset is added before truncation, so rounding toward
  // zero happens in the caller's coordinates.
  return {TruncateToCoordinate((c.re - plane.reMin) * width / (plane.reMax - plane.reMin) + left),
          TruncateToCoordinate(top - (c.im - plane.imMax) * height / (plane.imMax - plane.imMin))};
}

ClientPoint MarkerPosition() {
  const JuliaConstant& c = saverSettings.juliaConstant;
  const ConfigDialogState& d = configDialogState;
  if (!d.swapped) {
    return MapMarkerPosition(kParameterHomeWindow, d.smallMapWidth, d.smallMapHeight,
                             d.smallMapRect.left, d.smallMapRect.top);
  }
  // While swapped, the large view shows the parameter plane, so c is placed through the live
  // window instead of the fixed home window.
  const ViewWindow& v = saverSettings.viewWindow;
  return {TruncateToCoordinate((c.re - v.reMin) * d.largeViewWidth / (v.reMax - v.reMin) +
                               d.largeViewRect.left),
          TruncateToCoordinate((c.im - v.imMax) * d.largeViewHeight / (v.imMin - v.imMax) +
                               d.largeViewRect.top)};
}

std::vector<ClientPoint> OrbitTracePoints(int x, int y) {
  const ConfigDialogState& d = configDialogState;
  const ViewWindow& v = saverSettings.viewWindow;
  const JuliaConstant& c = saverSettings.juliaConstant;
  double zx = 0;
  double zy = 0;
  LargeViewToComplex(x - d.largeViewRect.left, y - d.largeViewRect.top, zx, zy);
  std::vector<ClientPoint> points;
  points.reserve(MaxIterations);
  for (int k = 0; k < MaxIterations; ++k) {
    const double xx = zx * zx;
    const double yy = zy * zy;
    // Tested before the step, so the point that leaves the disc is still recorded and ends the
    // trace. With c = 0 and a start at 1.5, the trace is the single point 2.25.
    if (xx + yy > kEscapeRadiusSquared) break;
    // Computed before zx is overwritten, since the new imaginary part needs the old real part.
    const double nextIm = (zx + zx) * zy + c.im;
    zx = (xx - yy) + c.re;
    zy = nextIm;
    points.push_back(
        {TruncateToCoordinate((zx - v.reMin) * d.largeViewWidth / (v.reMax - v.reMin) +
                              d.largeViewRect.left),
         TruncateToCoordinate((zy - v.imMax) * d.largeViewHeight / (v.imMin - v.imMax) +
                              d.largeViewRect.top)});
  }
  return points;
}

int WheelCycleStep(bool leftChecked, bool wheelForward) {
  // With leftChecked set, a forward turn gives -1 and a backward one +1; unset, both are reversed.
  return leftChecked == wheelForward ? -1 : +1;
}

void LargeViewToComplex(int x, int y, double& re, double& im) {
  const ViewWindow& v = saverSettings.viewWindow;
  const ConfigDialogState& d = configDialogState;
  // MarkerPosition and OrbitTracePoints invert this mapping and ShowRectangle repeats it, so they
  // must change together.
  re = (v.reMax - v.reMin) * x / d.largeViewWidth + v.reMin;
  im = (v.imMin - v.imMax) * y / d.largeViewHeight + v.imMax;
}

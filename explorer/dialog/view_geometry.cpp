#include "explorer/dialog/view_geometry.h"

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
  if (value != value) return static_cast<int>(-kFarAway);
  if (value < -kFarAway) return static_cast<int>(-kFarAway);
  if (value > kFarAway) return static_cast<int>(kFarAway);
  return static_cast<int>(value);
}

void SmallMapToComplex(int x, int y, double& re, double& im) {
  const ConfigDialogState& d = configDialogState;
  const ViewWindow& home = kParameterHomeWindow;
  re = x * (home.reMax - home.reMin) / d.smallMapWidth + home.reMin;
  im = home.imMax - (home.imMax - home.imMin) * y / d.smallMapHeight;
}

void SmallMapToJuliaHome(int x, int y, double& re, double& im) {
  const ConfigDialogState& d = configDialogState;
  const ViewWindow& home = kJuliaHomeWindow;
  re = (home.reMax - home.reMin) * x / d.smallMapWidth + home.reMin;
  im = (home.imMin - home.imMax) * y / d.smallMapHeight + home.imMax;
}

bool ZoomAbout(int x, int y, double a) {
  double re = 0;
  double im = 0;
  LargeViewToComplex(x, y, re, im);
  ViewWindow& v = saverSettings.viewWindow;
  const ViewWindow old = v;
  ViewWindow z;
  z.imMin = im - a * (im - old.imMin);
  z.imMax = z.imMin + a * (old.imMax - old.imMin);
  z.reMin = re - a * (re - old.reMin);
  z.reMax = z.reMin + a * (old.reMax - old.reMin);
  // The ends: out, where the settings file would clamp the window (and the
  // doubles overflow further on); in, where the window has no width or height
  // left, from which no zoom out comes back.
  const auto within = [a](double value) {
    return std::abs(value) <= kLargestSavedCoordinate || (a <= 1 && std::isfinite(value));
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

ClientPoint MarkerPosition() {
  const JuliaConstant& c = saverSettings.juliaConstant;
  const ConfigDialogState& d = configDialogState;
  if (!d.swapped) {
    const ViewWindow& home = kParameterHomeWindow;
    return {TruncateToCoordinate((c.re - home.reMin) * d.smallMapWidth / (home.reMax - home.reMin) +
                                 d.smallMapRect.left),
            TruncateToCoordinate(d.smallMapRect.top - (c.im - home.imMax) * d.smallMapHeight /
                                                          (home.imMax - home.imMin))};
  }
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
    if (xx + yy > kEscapeRadiusSquared) break;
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
  return leftChecked == wheelForward ? -1 : +1;
}

void LargeViewToComplex(int x, int y, double& re, double& im) {
  const ViewWindow& v = saverSettings.viewWindow;
  const ConfigDialogState& d = configDialogState;
  re = (v.reMax - v.reMin) * x / d.largeViewWidth + v.reMin;
  im = (v.imMin - v.imMax) * y / d.largeViewHeight + v.imMax;
}

// The geometry of the dialog's pictures: points of the two pictures as complex
// numbers, the zoom about a point, the marker of c, the orbit trace's points
// and the wheel's cycling direction.
#pragma once

#include <vector>

#include "base/types.h"

struct ClientPoint {
  int x = 0;
  int y = 0;
  bool operator==(const ClientPoint&) const = default;
};

// A client coordinate from a double, truncated toward zero. Values beyond any
// screen (or not a number) have no int; they land far outside every picture.
int TruncateToCoordinate(double value);

// The window that shows `window` on a width x height picture with square
// pixels: the same centre, the side that would have the smaller pixels widened
// until they are as large as the other side's (as a map widens what it shows
// on a screen of another shape). A window that already has the picture's
// shape (within a hundredth of a pixel across it: the rounding a deep zoom
// leaves) comes back unchanged, so fitting twice gives the first fit, and a
// window made on the picture is shown as it is; so does one that cannot be
// fitted (no pixels, a side that is 0, not finite or NaN). A mirrored window
// stays mirrored. The dialog draws the window as it is; the page fits it.
ViewWindow FitWindow(const ViewWindow& window, int width, int height);

// The point at (x, y) of a width x height map of the parameter plane over
// `plane`, y down from its imMax (the SmallMap's arithmetic, for any plane).
void MapToComplex(const ViewWindow& plane, int width, int height, int x, int y, double& re,
                  double& im);
// The point at (x, y) of a width x height map of a Julia set over `plane`.
void MapToJulia(const ViewWindow& plane, int width, int height, int x, int y, double& re,
                double& im);
// The marker of c on a width x height map of the parameter plane over
// `plane`, whose top-left corner is at (left, top).
ClientPoint MapMarkerPosition(const ViewWindow& plane, int width, int height, int left = 0,
                              int top = 0);

// The ViewWindow point at (x, y) from the LargeView's top-left corner.
void LargeViewToComplex(int x, int y, double& re, double& im);
// The SmallMap point (x, y) from its top-left corner: the parameter plane
// -2..0.5 x -1..1 over the SmallMap's pixels (257 x 213 at 100 %).
void SmallMapToComplex(int x, int y, double& re, double& im);
// The same point in the Julia home window, the picture the SmallMap shows while swapped.
void SmallMapToJuliaHome(int x, int y, double& re, double& im);

// Zooms the ViewWindow about the LargeView point (x, y) by factor a (0.5 in,
// 2 out): the point stays where it is and the window's sides are multiplied
// by a. Fields are written imMin, imMax, reMin, reMax, each new one from the
// ones before. At the ends it leaves the window as it is and returns false:
// out, where a corner would lie beyond the settings file's +-1e50; in, where
// the window would have no width or height left.
bool ZoomAbout(int x, int y, double a);
// Makes the window the part of it that the LargeView shows under the
// rectangle from (left, top) to (right, bottom), in the LargeView's pixels
// (fractions and points beyond it allowed): where a pinch or a two-finger
// drag leaves the view. The same ends as ZoomAbout: it leaves the window and
// returns false where a corner would lie beyond +-1e50 (while the rectangle
// is larger than the view) or the window would have no width or height.
bool ShowRectangle(double left, double top, double right, double bottom);
// The line that says a zoom by a stopped at its end.
const char* ZoomEndText(double a);

// The marker of c in client coordinates, in the picture that shows the
// parameter plane (the SmallMap, or the LargeView while swapped).
ClientPoint MarkerPosition();

// The orbit trace from the client point (x, y) in the LargeView: the end of
// each segment, at most 84, the first starting at (x, y). An orbit that starts
// outside the disc of radius 2 has none.
std::vector<ClientPoint> OrbitTracePoints(int x, int y);

// One cycling step for a wheel message: +1 (CycleForward) or -1. Turning the
// wheel toward the user cycles the way the saver would with the radio shown.
int WheelCycleStep(bool leftChecked, bool wheelForward);

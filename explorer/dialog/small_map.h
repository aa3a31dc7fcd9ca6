// The dialog's SmallMap: the grey map of the parameter plane, or while swapped
// the Julia set of c over the Julia home window.
#pragma once

#include "base/types.h"

// The Julia set of the current c, in grey, into the SmallMap's own pixels.
void RenderJuliaMap(double stepRe, double stepIm, double startRe, double startIm);
// The SmallMap for the current swap state, then uploaded into its bitmap.
// Invalidates nothing.
void RenderSmallMap();
// The SmallMap's pixels for the current swap state over `plane` instead of
// the home window (the page's map, fitted to its own shape); nothing uploaded.
void RenderSmallMapOver(const ViewWindow& plane);

/*
 * Draws the dialog's grey escape-count maps and converts large-view points to complex numbers.
 * Both maps share one row loop and differ in whether the constant is c or the sample itself.
 * RenderSmallMap picks the map by the swap state, derives the steps from the map's size and
 * uploads the result. The small map's size, pixels and row scratch live in the shared dialog
 * state.
 */
#include "preview/preview_maps.h"

#include "dialog/config_dialog_state.h"
#include "kernels/kernel_choice.h"
#include "platform/platform.h"
#include "saver/escape.h"
#include "saver/settings.h"

namespace {

// Writes width x height grey pixels of the escape counts: of the Julia set of
// c, or on the parameter plane, where each sample p is its own constant.
void RenderGreyMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                   int width, std::uint32_t* pixels, std::vector<double>& rowScratch,
                   const JuliaConstant& c, bool parameterPlane) {
  if (height <= 0 || width <= 0) return;
  CountArgs row = {
      RowRealParts(rowScratch, width, startRe, stepRe), startIm, width, c.re, c.im, parameterPlane};
  // One grey per count, looked up rather than worked out for each pixel: count 0 gives level 255,
  // count 10 gives 225.
  std::uint32_t greyOf[MaxIterations + 1];
  for (int n = 0; n <= MaxIterations; ++n) greyOf[n] = GreyPixel(n);
  const PipelineKernels& kernels = ActiveKernels();
  for (int y = 0; y < height; ++y) {
    kernels.countPixels(row, greyOf, pixels + static_cast<std::size_t>(y) * width);
    row.im += stepIm;
  }
}

// The SmallMap's pixels exist and cover its size (not before set-up, nor after it failed).
bool SmallMapMade() {
  const ConfigDialogState& d = configDialogState;
  // Tested before the casts below, which would turn a negative size into a huge count.
  if (d.smallMapWidth <= 0 || d.smallMapHeight <= 0) return false;
  return d.smallMapPixels.size() >=
         static_cast<std::size_t>(d.smallMapWidth) * static_cast<std::size_t>(d.smallMapHeight);
}

}  // namespace

void RenderParameterMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, std::vector<double>& rowScratch) {
  RenderGreyMap(stepRe, stepIm, startRe, startIm, height, width, pixels, rowScratch, {}, true);
}

void RenderJuliaMap(double stepRe, double stepIm, double startRe, double startIm) {
  if (!SmallMapMade()) return;
  ConfigDialogState& d = configDialogState;
  RenderGreyMap(stepRe, stepIm, startRe, startIm, d.smallMapHeight, d.smallMapWidth,
                d.smallMapPixels.data(), d.smallMapRowScratch, saverSettings.juliaConstant, false);
}

void RenderSmallMap() {
  if (!SmallMapMade()) return;
  ConfigDialogState& d = configDialogState;
  // The steps as the reciprocal of the size times the span.
  const double acrossRe = 1.0 / d.smallMapWidth;
  const double acrossIm = 1.0 / d.smallMapHeight;
  if (d.swapped) {
    const ViewWindow& home = kJuliaHomeWindow;
    // 3.15 and 2.2 are the Julia home window's spans (1.575 + 1.575 and 1.1 + 1.1), so a change to
    // that window must change them too.
    RenderJuliaMap(acrossRe * 3.15, acrossIm * 2.2, home.reMin, home.imMin);
  } else {
    // 2.5 and 2.0 are likewise the spans of the parameter home window, from -2.0 to 0.5 and from
    // -1.0 to 1.0.
    RenderParameterMap(acrossRe * 2.5, acrossIm * 2.0, kParameterHomeWindow.reMin,
                       kParameterHomeWindow.imMin, d.smallMapHeight, d.smallMapWidth,
                       d.smallMapPixels.data(), d.smallMapRowScratch);
  }
  platform::UploadPixels(platform::UploadTarget::smallMap, d.smallMapPixels.data(), d.smallMapWidth,
                         d.smallMapHeight);
}

void LargeViewToComplex(int x, int y, double& re, double& im) {
  const ViewWindow& v = saverSettings.viewWindow;
  const ConfigDialogState& d = configDialogState;
  re = (v.reMax - v.reMin) * x / d.largeViewWidth + v.reMin;
  // The span is negative because y grows downward: for -1.1 to 1.1 over 200 rows, y = 0 gives 1.1
  // and y = 50 gives 0.55. Both view sizes are divisors and must not be zero.
  im = (v.imMin - v.imMax) * y / d.largeViewHeight + v.imMax;
}

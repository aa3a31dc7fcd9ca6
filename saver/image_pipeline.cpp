#include "saver/image_pipeline.h"

#include <cstddef>

#include "algorithms/algorithms.h"
#include "dialog/config_dialog_state.h"
#include "platform/platform.h"
#include "preview/preview_maps.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/settings.h"

RenderState renderState;

namespace {

std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void Upload() {
  platform::UploadPixels(platform::UploadTarget::view, renderState.pixelImage.data(),
                         renderState.width, renderState.height);
}

void Cycle(std::int32_t delta) {
  RenderState& r = renderState;
  saverSettings.cycleOffset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(saverSettings.cycleOffset) + static_cast<std::uint32_t>(delta));
  const Palette& palette = *r.palette;
  const std::uint8_t step = static_cast<std::uint8_t>(delta);
  const std::size_t count = PixelCount(r.width, r.height);
  std::uint8_t* index = r.indexImage.data();
  std::uint32_t* pixel = r.pixelImage.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t next = static_cast<std::uint8_t>(index[i] + step);
    index[i] = next;
    pixel[i] = palette[next];
  }
  Upload();
}

}  // namespace

const double* RowRealParts(std::vector<double>& scratch, int width, double startRe, double stepRe) {
  if (scratch.size() < static_cast<std::size_t>(width)) scratch.resize(width);
  double re = startRe;
  for (int col = 0; col < width; ++col) {
    scratch[col] = re;
    re += stepRe;
  }
  return scratch.data();
}

std::vector<double>& ViewRowScratch() { return renderState.rowScratch; }

void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output) {
  ColorEachSample(width, height, stepRe, stepIm, startRe, startIm, output,
                  [](double re, double im, const JuliaConstant& c) {
                    return 3 * EscapeIterate(re, im, c.re, c.im).count;
                  });
}

ColoringRoutine ColoringRoutineFor(int algorithm) {
  switch (algorithm) {
    case kEscapeAngle:
      return EscapeAngleRoutine;
    case kDistanceEstimation:
      return DistanceEstimationRoutine;
    case kCurvatureEstimation:
      return CurvatureEstimationRoutine;
    case kStatistic:
      return StatisticRoutine;
    case kGaussianIntegers:
      return GaussianIntegersRoutine;
    case kFiniteAttractors:
      return FiniteAttractorsRoutine;
    default:
      return EscapeTimeRoutine;
  }
}

void SelectColoringRoutine(int algorithm) { renderState.routine = ColoringRoutineFor(algorithm); }

void SetViewSize(int width, int height) {
  RenderState& r = renderState;
  r.width = width;
  r.height = height;
  const std::size_t count = PixelCount(width, height);
  r.indexImage.assign(count, 0);
  r.pixelImage.assign(count, 0);
}

void AllocateAntiAliasBuffer() {
  RenderState& r = renderState;
  r.antiAliasBuffer.assign(4 * PixelCount(r.width, r.height), 0);
}

void ReleaseView() {
  RenderState& r = renderState;
  r.width = 0;
  r.height = 0;
  // Swapping with empty vectors gives the memory back; clearing would keep it.
  std::vector<std::uint8_t>().swap(r.indexImage);
  std::vector<std::uint32_t>().swap(r.pixelImage);
  std::vector<std::uint8_t>().swap(r.antiAliasBuffer);
  std::vector<double>().swap(r.rowScratch);
}

namespace {

// 2x2 supersampling: the plain pass keeps the index image a plain render
// gives, the second pass samples four points per pixel, and each pixel gets
// the mean of its four colours, channel by channel, rounded down.
void RenderAntiAliased(double stepRe, double stepIm, const ViewWindow& v) {
  RenderState& r = renderState;
  platform::ProgressSetRange(3 * r.height);
  r.routine(r.width, r.height, stepRe, stepIm, v.reMin, v.imMin,
            r.indexImage.empty() ? nullptr : r.indexImage.data());
  const std::size_t count = PixelCount(r.width, r.height);
  if (r.antiAliasBuffer.size() < 4 * count) {
    // No 2x buffer (only the dialog makes one): the plain picture stands.
    RefreshPixels();
    return;
  }
  // Twice the width and height; the product overflows no int the view could hold.
  r.routine(2 * r.width, 2 * r.height, stepRe * 0.5, stepIm * 0.5, v.reMin, v.imMin,
            r.antiAliasBuffer.data());
  const Palette& palette = *r.palette;
  const std::size_t wide = 2 * static_cast<std::size_t>(r.width);
  for (int y = 0; y < r.height; ++y) {
    const std::uint8_t* lower = r.antiAliasBuffer.data() + 2 * static_cast<std::size_t>(y) * wide;
    const std::uint8_t* upper = lower + wide;
    std::uint32_t* out = r.pixelImage.data() + static_cast<std::size_t>(y) * r.width;
    for (int x = 0; x < r.width; ++x) {
      const std::uint32_t s[4] = {palette[lower[2 * x]], palette[lower[2 * x + 1]],
                                  palette[upper[2 * x]], palette[upper[2 * x + 1]]};
      std::uint32_t pixel = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t sum = (s[0] >> shift & 0xFF) + (s[1] >> shift & 0xFF) +
                                  (s[2] >> shift & 0xFF) + (s[3] >> shift & 0xFF);
        pixel |= (sum >> 2) << shift;
      }
      out[x] = pixel;
    }
  }
  Upload();
}

}  // namespace

void RenderView() {
  RenderState& r = renderState;
  const ViewWindow& v = saverSettings.viewWindow;
  const double stepRe = (v.reMax - v.reMin) / r.width;
  const double stepIm = (v.imMax - v.imMin) / r.height;
  platform::ProgressReset();
  if (configDialogState.swapped) {
    // The parameter plane over the same grid; the index image stays as it was.
    if (PixelCount(r.width, r.height) > 0) {
      RenderParameterMap(stepRe, stepIm, v.reMin, v.imMin, r.height, r.width, r.pixelImage.data(),
                         r.rowScratch);
    }
    Upload();
    return;
  }
  if (configDialogState.antiAliasRequested) {
    RenderAntiAliased(stepRe, stepIm, v);
    return;
  }
  platform::ProgressSetRange(r.height);
  // A view without pixels has no buffer, yet still makes its progress steps.
  r.routine(r.width, r.height, stepRe, stepIm, v.reMin, v.imMin,
            r.indexImage.empty() ? nullptr : r.indexImage.data());
  RefreshPixels();
}

void RefreshPixels() {
  RenderState& r = renderState;
  const Palette& palette = *r.palette;
  const std::size_t count = PixelCount(r.width, r.height);
  for (std::size_t i = 0; i < count; ++i) r.pixelImage[i] = palette[r.indexImage[i]];
  Upload();
}

void CycleForward() { Cycle(1); }
void CycleBackward() { Cycle(-1); }

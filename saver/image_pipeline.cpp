#include "saver/image_pipeline.h"

#include <cstddef>

#include "algorithms/algorithms.h"
#include "platform/platform.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/settings.h"

RenderState renderState;
PreviewFlags previewFlags;

namespace {

std::vector<double> rowRealParts;

std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void Upload() {
  platform::UploadPixels(renderState.pixelImage.data(), renderState.width, renderState.height);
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

const double* RowRealParts(int width, double startRe, double stepRe) {
  if (rowRealParts.size() < static_cast<std::size_t>(width)) rowRealParts.resize(width);
  double re = startRe;
  for (int col = 0; col < width; ++col) {
    rowRealParts[col] = re;
    re += stepRe;
  }
  return rowRealParts.data();
}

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

void ReleaseView() {
  RenderState& r = renderState;
  r.width = 0;
  r.height = 0;
  // Swapping with empty vectors gives the memory back; clearing would keep it.
  std::vector<std::uint8_t>().swap(r.indexImage);
  std::vector<std::uint32_t>().swap(r.pixelImage);
}

void RenderView() {
  RenderState& r = renderState;
  const ViewWindow& v = saverSettings.viewWindow;
  const double stepRe = (v.reMax - v.reMin) / r.width;
  const double stepIm = (v.imMax - v.imMin) / r.height;
  platform::ProgressReset();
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

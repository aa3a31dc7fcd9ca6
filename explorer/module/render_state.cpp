#include "explorer/module/render_state.h"

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/settings.h"
#include "platform/platform.h"

RenderState renderState;

namespace {

template <int kAlgorithm>
void RoutineOf(int width, int height, double stepRe, double stepIm, double startRe, double startIm,
               std::uint8_t* output) {
  ColorRows(kAlgorithm, saverSettings.juliaConstant, saverSettings.cycleOffset, width, height,
            stepRe, stepIm, startRe, startIm, output, renderState.scratch);
}

void Upload() {
  if (renderState.surface) return;  // the pixels were written where they are shown
  platform::UploadPixels(platform::UploadTarget::view, renderState.pixelImage.data(),
                         renderState.width, renderState.height);
}

// The pixels a pass writes: the view's own surface, asked for again so that
// drawing still queued on it ends first, or the pixel image.
std::uint32_t* PassPixels() {
  RenderState& r = renderState;
  if (r.surface)
    return platform::UploadDestination(platform::UploadTarget::view, r.width, r.height);
  return r.pixelImage.empty() ? nullptr : r.pixelImage.data();
}

// One cycling step; where the view's surface keeps its pixels in memory, the
// step writes them there, in the same pass, instead of uploading a copy.
void Cycle(std::int32_t delta) {
  RenderState& r = renderState;
  saverSettings.cycleOffset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(saverSettings.cycleOffset) + static_cast<std::uint32_t>(delta));
  const std::size_t count = PixelCount(r.width, r.height);
  if (count == 0) return Upload();
  if (r.surface) {
    // The surface is the pixel image: each pixel is written once.
    std::uint32_t* pixels = PassPixels();
    if (pixels) CyclePixels(r.indexImage.data(), pixels, count, delta, *r.palette, pixels);
    return;
  }
  std::uint32_t* surface =
      platform::UploadDestination(platform::UploadTarget::view, r.width, r.height);
  CyclePixels(r.indexImage.data(), r.pixelImage.data(), count, delta, *r.palette, surface);
  if (surface == nullptr) Upload();
}

RenderTarget ViewTarget() {
  RenderState& r = renderState;
  const bool antiAliasMade =
      !r.antiAliasBuffer.empty() && r.antiAliasBuffer.size() >= 4 * PixelCount(r.width, r.height);
  return {r.width, r.height, r.indexImage.empty() ? nullptr : r.indexImage.data(), PassPixels(),
          antiAliasMade ? r.antiAliasBuffer.data() : nullptr};
}

}  // namespace

void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output) {
  RoutineOf<kEscapeTime>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void EscapeAngleRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                        double startIm, std::uint8_t* output) {
  RoutineOf<kEscapeAngle>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void DistanceEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                               double startIm, std::uint8_t* output) {
  RoutineOf<kDistanceEstimation>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void CurvatureEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                                double startIm, std::uint8_t* output) {
  RoutineOf<kCurvatureEstimation>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void StatisticRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                      double startIm, std::uint8_t* output) {
  RoutineOf<kStatistic>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void GaussianIntegersRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output) {
  RoutineOf<kGaussianIntegers>(width, height, stepRe, stepIm, startRe, startIm, output);
}
void FiniteAttractorsRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output) {
  RoutineOf<kFiniteAttractors>(width, height, stepRe, stepIm, startRe, startIm, output);
}

ColoringRoutine ColoringRoutineFor(int algorithm) {
  // In the order of the algorithm table.
  static constexpr ColoringRoutine kRoutines[kAlgorithmCount] = {
      EscapeTimeRoutine,          EscapeAngleRoutine, DistanceEstimationRoutine,
      CurvatureEstimationRoutine, StatisticRoutine,   GaussianIntegersRoutine,
      FiniteAttractorsRoutine};
  return kRoutines[ColoringAlgorithmFor(algorithm).index];
}

void SelectColoringRoutine(int algorithm) { renderState.routine = ColoringRoutineFor(algorithm); }

void SetViewSize(int width, int height, std::uint32_t* surface) {
  RenderState& r = renderState;
  r.width = width;
  r.height = height;
  const std::size_t count = PixelCount(width, height);
  // Zeroed: the dialog's parameter plane leaves the indices as they are, and
  // cycling colours from them before any Julia render may have written them.
  r.indexImage.assign(count, 0);
  r.surface = count > 0 ? surface : nullptr;
  // The view's renders use every processor the process may run on; the pool
  // is made with the first size and kept until the view is released.
  SetRenderThreads(r.scratch, count > 0 ? DefaultRenderThreads() : 1);
  if (r.surface) {
    std::vector<std::uint32_t>().swap(r.pixelImage);
  } else {
    r.pixelImage.assign(count, 0);
  }
}

void AllocateAntiAliasBuffer() {
  RenderState& r = renderState;
  r.antiAliasBuffer.assign(4 * PixelCount(r.width, r.height), 0);
}

void ReleaseView() {
  RenderState& r = renderState;
  r.width = 0;
  r.height = 0;
  r.surface = nullptr;
  // Swapping with empty vectors gives the memory back; clearing would keep it.
  std::vector<std::uint8_t>().swap(r.indexImage);
  std::vector<std::uint32_t>().swap(r.pixelImage);
  std::vector<std::uint8_t>().swap(r.antiAliasBuffer);
  r.scratch = RenderScratch();  // its threads end here: none outlives the view
  ReleasePaletteTables();
}

void RenderView() {
  const ConfigDialogState& d = configDialogState;
  const RenderMode mode = d.swapped              ? RenderMode::parameterPlane
                          : d.antiAliasRequested ? RenderMode::antiAliased
                                                 : RenderMode::plain;
  const FractalView view = {saverSettings.viewWindow, saverSettings.juliaConstant,
                            saverSettings.cycleOffset};
  RenderPicture(view, *renderState.palette, mode, ViewTarget(), renderState.scratch,
                renderState.routine);
  Upload();
}

void RefreshPixels() {
  RenderState& r = renderState;
  std::uint32_t* pixels = PassPixels();
  if (pixels) {
    ColorPixels(r.indexImage.data(), pixels, PixelCount(r.width, r.height), *r.palette,
                r.scratch.workers.get());
  }
  Upload();
}

void CycleForward() { Cycle(1); }
void CycleBackward() { Cycle(-1); }

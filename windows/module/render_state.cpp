/*
 * Keeps the current picture's buffers in one shared renderState and renders, recolours and cycles
 * them for display. SetViewSize sizes the index and pixel images, RenderView fills them through
 * the selected colouring routine, and RefreshPixels and the cycling steps then work on those
 * images without another render. RenderView, RefreshPixels and cycling dereference the palette
 * pointer, so it must be set before they run.
 */
#include "windows/module/render_state.h"

#include "platform/platform.h"
#include "windows/dialog/config_dialog_state.h"
#include "windows/module/settings.h"

RenderState renderState;

namespace {

// The routine signature carries only geometry and output, so the algorithm is fixed at compile
// time, while the Julia constant, cycle offset and scratch memory are read from the globals at
// each call.
template <int kAlgorithm>
void RoutineOf(int width, int height, double stepRe, double stepIm, double startRe,
               double startIm, std::uint8_t* output) {
  ColorRows(kAlgorithm, saverSettings.juliaConstant, saverSettings.cycleOffset, width, height,
            stepRe, stepIm, startRe, startIm, output, renderState.scratch);
}

void Upload() {
  platform::UploadPixels(platform::UploadTarget::view, renderState.pixelImage.data(),
                         renderState.width, renderState.height);
}

// One cycling step; where the view's surface keeps its pixels in memory, the
// step writes them there too, in the same pass, instead of uploading a copy.
void Cycle(std::int32_t delta) {
  RenderState& r = renderState;
  // The sum is made in unsigned arithmetic because signed overflow is undefined. A delta of -1
  // becomes 4294967295, which takes 5 to 4, and a step forward from 2147483647 wraps to
  // -2147483648.
  saverSettings.cycleOffset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(saverSettings.cycleOffset) + static_cast<std::uint32_t>(delta));
  const std::size_t count = PixelCount(r.width, r.height);
  std::uint32_t* surface =
      count > 0 ? platform::UploadDestination(platform::UploadTarget::view, r.width, r.height)
                : nullptr;
  CyclePixels(r.indexImage.data(), r.pixelImage.data(), count, delta, *r.palette, surface);
  if (surface == nullptr) Upload();
}

RenderTarget ViewTarget() {
  RenderState& r = renderState;
  // The buffer needs four bytes per pixel, and SetViewSize does not resize it. One made for 10,000
  // pixels holds 40,000 bytes; if the view grows to 40,000 pixels it is too small and null is
  // passed instead. The empty test matters for a view without pixels, where 0 >= 0 would hold.
  const bool antiAliasMade =
      !r.antiAliasBuffer.empty() && r.antiAliasBuffer.size() >= 4 * PixelCount(r.width, r.height);
  return {r.width, r.height, r.indexImage.empty() ? nullptr : r.indexImage.data(),
          r.pixelImage.empty() ? nullptr : r.pixelImage.data(),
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

// The index from ColoringAlgorithmFor picks the entry, so reordering either table alone would pair
// an algorithm with another's routine.
ColoringRoutine ColoringRoutineFor(int algorithm) {
  // In the order of the algorithm table.
  static constexpr ColoringRoutine kRoutines[kAlgorithmCount] = {
      EscapeTimeRoutine, EscapeAngleRoutine,      DistanceEstimationRoutine,
      CurvatureEstimationRoutine, StatisticRoutine, GaussianIntegersRoutine,
      FiniteAttractorsRoutine};
  return kRoutines[ColoringAlgorithmFor(algorithm).index];
}

// Changes no pixels by itself; the choice shows at the next RenderView.
void SelectColoringRoutine(int algorithm) { renderState.routine = ColoringRoutineFor(algorithm); }

// Both images are zeroed, so the old picture is lost and RenderView has to follow.
void SetViewSize(int width, int height) {
  RenderState& r = renderState;
  r.width = width;
  r.height = height;
  const std::size_t count = PixelCount(width, height);
  r.indexImage.assign(count, 0);
  r.pixelImage.assign(count, 0);
}

// Takes its size from the stored view, so call it after SetViewSize.
void AllocateAntiAliasBuffer() {
  RenderState& r = renderState;
  r.antiAliasBuffer.assign(4 * PixelCount(r.width, r.height), 0);
}

// The palette and routine stay set, so SetViewSize and RenderView can bring a plain picture back.
void ReleaseView() {
  RenderState& r = renderState;
  r.width = 0;
  r.height = 0;
  // Swapping with empty vectors gives the memory back; clearing would keep it.
  std::vector<std::uint8_t>().swap(r.indexImage);
  std::vector<std::uint32_t>().swap(r.pixelImage);
  std::vector<std::uint8_t>().swap(r.antiAliasBuffer);
  r.scratch = RenderScratch();
}

void RenderView() {
  const ConfigDialogState& d = configDialogState;
  // A swapped view takes precedence: with both flags set, the parameter plane is rendered without
  // the anti-aliased mode.
  const RenderMode mode = d.swapped             ? RenderMode::parameterPlane
                          : d.antiAliasRequested ? RenderMode::antiAliased
                                                 : RenderMode::plain;
  const FractalView view = {saverSettings.viewWindow, saverSettings.juliaConstant,
                            saverSettings.cycleOffset};
  RenderPicture(view, *renderState.palette, mode, ViewTarget(), renderState.scratch,
                renderState.routine);
  Upload();
}

// Recolours from the indices already rendered, which is enough when only the palette has changed.
void RefreshPixels() {
  RenderState& r = renderState;
  ColorPixels(r.indexImage.data(), r.pixelImage.data(), PixelCount(r.width, r.height),
              *r.palette);
  Upload();
}

// The two steps are exact inverses on the cycle offset, even across its wrap.
void CycleForward() { Cycle(1); }
void CycleBackward() { Cycle(-1); }

/*
 * Turns the settings into a picture in two stages: a colouring routine writes one palette index
 * per pixel into the index image, then a look-up turns the indices into 32-bit pixels, which
 * Upload hands to the platform. The stages share renderState, so SetViewSize must size the images
 * and a palette must be set before a render, a refresh or a cycling step. The routine reaches its
 * row kernel through ColorRows and the table kColoringAlgorithms. While the dialog shows the
 * parameter plane, RenderView writes pixels directly and bypasses the index image.
 */
#include "saver/image_pipeline.h"

#include <cstddef>

#include "algorithms/algorithms.h"
#include "dialog/config_dialog_state.h"
#include "kernels/kernel_choice.h"
#include "platform/platform.h"
#include "preview/preview_maps.h"
#include "saver/coloring_routine.h"
#include "saver/escape.h"
#include "saver/settings.h"

// Starts without pixels and with a null palette; LoadPalette or MakeGreyPalette sets the palette
// pointer, which this state does not own.
RenderState renderState;

namespace {

// Negative sides must be caught before the casts, which would turn them into huge sizes. Each side
// is widened before the product: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds.
std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void Upload() {
  platform::UploadPixels(platform::UploadTarget::view, renderState.pixelImage.data(),
                         renderState.width, renderState.height);
}

// One cycling step; where the view's surface keeps its pixels in memory, the
// step writes them there too, in the same pass, instead of uploading a copy.
void Cycle(std::int32_t delta) {
  RenderState& r = renderState;
  // Added as unsigned because signed overflow is undefined. At 2147483647 a forward step wraps to
  // the lowest value, and the low byte still moves on by one, from 255 to 0.
  saverSettings.cycleOffset = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(saverSettings.cycleOffset) + static_cast<std::uint32_t>(delta));
  const std::size_t count = PixelCount(r.width, r.height);
  std::uint32_t* surface =
      count > 0 ? platform::UploadDestination(platform::UploadTarget::view, r.width, r.height)
                : nullptr;
  // A delta of -1 becomes the byte 255, which modulo 256 is one step back, so one kernel serves
  // both directions.
  ActiveKernels().cycle(r.indexImage.data(), r.pixelImage.data(), count,
                        static_cast<std::uint8_t>(delta), r.palette->data(), surface);
  if (surface == nullptr) Upload();
}

}  // namespace

// Sums the step instead of multiplying it by the column, because the two round differently and the
// sample points would shift. From -1.5 with step 0.5, three columns give -1.5, -1.0 and -0.5. The
// width must not be negative, and the returned pointer holds only until the scratch is next
// resized.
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

// One buffer serves three arrays laid end to end: for a width of 800 they start at 0, 800 and
// 1600. The offsets follow the width asked for, even when the buffer is longer. Each call hands
// out the same memory, so two rows cannot be worked on at once, and a wider call may move it.
RowWork ViewRowWork(int width) {
  RenderState& r = renderState;
  const std::size_t size = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (r.countScratch.size() < size) r.countScratch.resize(size);
  if (r.exitScratch.size() < 3 * size) r.exitScratch.resize(3 * size);
  RowWork work = {};
  work.counts = r.countScratch.data();
  work.exitRe = r.exitScratch.data();
  work.exitIm = r.exitScratch.data() + size;
  work.values = r.exitScratch.data() + 2 * size;
  return work;
}

// The algorithm number indexes the table unchecked, so it must be a valid one; the kernel is
// chosen once and used for each row of the call.
void ColorRows(int algorithm, int width, int height, double stepRe, double stepIm, double startRe,
               double startIm, std::uint8_t* output) {
  if (height <= 0) return;
  if (width <= 0) {
    // The progress range counts rows, so a view with height but no width must still step through
    // it.
    for (int y = 0; y < height; ++y) platform::ProgressStep();
    return;
  }
  const RowKernel kernel = kColoringAlgorithms[algorithm].kernels[static_cast<int>(ActiveIsa())];
  const JuliaConstant c = saverSettings.juliaConstant;
  RowArgs row = {RowRealParts(ViewRowScratch(), width, startRe, stepRe),
                 startIm,
                 width,
                 c.re,
                 c.im,
                 saverSettings.cycleOffset};
  RowWork work = ViewRowWork(width);
  // Curvature Estimation turns its first pixel from the start point and its mirror.
  work.previousRe = startRe;
  // The mirror is the start point through the origin: -1.5, -1.0 gives 1.5, 1.0. These points are
  // set once, before the first row, and work goes to the kernel by reference, so what a kernel
  // stores there carries over into the next row.
  work.previousIm = startIm;
  work.beforePreviousRe = -startRe;
  work.beforePreviousIm = -startIm;
  for (int y = 0; y < height; ++y) {
    kernel(row, work, output + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    platform::ProgressStep();
    row.im += stepIm;
  }
}

// The scalar kernel: the iteration count is tripled before the offset is added. A count of 100
// with offset 10 gives 310, which modulo 256 is index 54. It needs none of the scratch.
void EscapeTimeRow(const RowArgs& row, RowWork&, std::uint8_t* out) {
  for (int col = 0; col < row.width; ++col) {
    out[col] =
        IndexByte(3 * EscapeIterate(row.re[col], row.im, row.cRe, row.cIm).count, row.offset);
  }
}

void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output) {
  ColorRows(kEscapeTime, width, height, stepRe, stepIm, startRe, startIm, output);
}

// An entry's position must equal its algorithm index, since look-ups go by position. The kernels
// must stand in the order of Isa, because ColorRows picks one by the number of the active
// instruction set.
const ColoringAlgorithm kColoringAlgorithms[kAlgorithmCount] = {
    {kEscapeTime,
     "Escape Time",
     EscapeTimeRoutine,
     {EscapeTimeRow, sse2::EscapeTimeRow, avx2::EscapeTimeRow, avx512::EscapeTimeRow}},
    {kEscapeAngle,
     "Escape Angle",
     EscapeAngleRoutine,
     {EscapeAngleRow, sse2::EscapeAngleRow, avx2::EscapeAngleRow, avx512::EscapeAngleRow}},
    {kDistanceEstimation,
     "Distance Estimation",
     DistanceEstimationRoutine,
     {DistanceEstimationRow, sse2::DistanceEstimationRow, avx2::DistanceEstimationRow,
      avx512::DistanceEstimationRow}},
    {kCurvatureEstimation,
     "Curvature Estimation",
     CurvatureEstimationRoutine,
     {CurvatureEstimationRow, sse2::CurvatureEstimationRow, avx2::CurvatureEstimationRow,
      avx512::CurvatureEstimationRow}},
    {kStatistic,
     "Statistic",
     StatisticRoutine,
     {StatisticRow, sse2::StatisticRow, avx2::StatisticRow, avx512::StatisticRow}},
    {kGaussianIntegers,
     "Gaussian Integers",
     GaussianIntegersRoutine,
     {GaussianIntegersRow, sse2::GaussianIntegersRow, avx2::GaussianIntegersRow,
      avx512::GaussianIntegersRow}},
    {kFiniteAttractors,
     "Finite Attractors",
     FiniteAttractorsRoutine,
     {FiniteAttractorsRow, sse2::FiniteAttractorsRow, avx2::FiniteAttractorsRow,
      avx512::FiniteAttractorsRow}},
};

// The range check keeps a number read from the settings from indexing outside the table.
ColoringRoutine ColoringRoutineFor(int algorithm) {
  if (algorithm < 0 || algorithm >= kAlgorithmCount) return EscapeTimeRoutine;
  return kColoringAlgorithms[algorithm].routine;
}

void SelectColoringRoutine(int algorithm) { renderState.routine = ColoringRoutineFor(algorithm); }

// Both images are cleared to zero, even at an unchanged size. The anti-alias buffer is left alone,
// so AllocateAntiAliasBuffer has to come after this call.
void SetViewSize(int width, int height) {
  RenderState& r = renderState;
  r.width = width;
  r.height = height;
  const std::size_t count = PixelCount(width, height);
  r.indexImage.assign(count, 0);
  r.pixelImage.assign(count, 0);
}

// Twice the width and twice the height make four indices per pixel: 640 x 480 takes 1,228,800
// bytes.
void AllocateAntiAliasBuffer() {
  RenderState& r = renderState;
  r.antiAliasBuffer.assign(4 * PixelCount(r.width, r.height), 0);
}

// The palette pointer and the selected routine stay; only the size and the buffers go.
void ReleaseView() {
  RenderState& r = renderState;
  r.width = 0;
  r.height = 0;
  // Swapping with empty vectors gives the memory back; clearing would keep it.
  std::vector<std::uint8_t>().swap(r.indexImage);
  std::vector<std::uint32_t>().swap(r.pixelImage);
  std::vector<std::uint8_t>().swap(r.antiAliasBuffer);
  std::vector<double>().swap(r.rowScratch);
  std::vector<std::uint8_t>().swap(r.countScratch);
  std::vector<double>().swap(r.exitScratch);
}

namespace {

// 2x2 supersampling: the plain pass keeps the index image a plain render
// gives, the second pass samples four points per pixel, and each pixel gets
// the mean of its four colours, channel by channel, rounded down.
void RenderAntiAliased(double stepRe, double stepIm, const ViewWindow& v) {
  RenderState& r = renderState;
  // The plain pass steps once per row and the second pass twice per row of the view: for 480 rows,
  // 480 + 960 = 1440.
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
    // Row y covers rows 2y and 2y + 1 of the double grid. With a width of 4 and y = 3, wide is 8
    // and the two rows start at 48 and 56.
    const std::uint8_t* lower = r.antiAliasBuffer.data() + 2 * static_cast<std::size_t>(y) * wide;
    const std::uint8_t* upper = lower + wide;
    std::uint32_t* out = r.pixelImage.data() + static_cast<std::size_t>(y) * r.width;
    for (int x = 0; x < r.width; ++x) {
      // Colours are averaged, not indices, as the mean of two indices can name an unrelated
      // colour. The result exists only in the pixels: a later RefreshPixels brings back the plain
      // picture from the index image.
      const std::uint32_t s[4] = {palette[lower[2 * x]], palette[lower[2 * x + 1]],
                                  palette[upper[2 * x]], palette[upper[2 * x + 1]]};
      std::uint32_t pixel = 0;
      // Covers the three low bytes and leaves the fourth at 0. Channel values 10, 20, 30 and 41
      // sum to 101, and 101 >> 2 gives 25.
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

// The swapped flag is tested first, so it wins over a request for anti-aliasing.
void RenderView() {
  RenderState& r = renderState;
  const ViewWindow& v = saverSettings.viewWindow;
  // Dividing by the width, not the width less one, leaves the last column one step short of reMax:
  // from -1.575 to 1.575 over 630 columns the step is 0.005 and the last sample lies near 1.57.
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

// Recolours the picture without running a routine, which is enough after a change of palette. The
// palette must not be null, even for a view without pixels, because it is dereferenced before the
// kernel sees the count.
void RefreshPixels() {
  RenderState& r = renderState;
  ActiveKernels().refresh(r.indexImage.data(), r.pixelImage.data(), PixelCount(r.width, r.height),
                          r.palette->data());
  Upload();
}

void CycleForward() { Cycle(1); }
void CycleBackward() { Cycle(-1); }

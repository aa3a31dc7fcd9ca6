#include "render/image_pipeline.h"

#include "kernels/colour_pairs.h"
#include "kernels/kernel_choice.h"
#include "platform/platform.h"
#include "render/grey_maps.h"

namespace {

// The scratch for rows of width pixels.
RowWork RowWorkFor(RenderScratch& scratch, int width) {
  const std::size_t size = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (scratch.counts.size() < size) scratch.counts.resize(size);
  if (scratch.exits.size() < 3 * size) scratch.exits.resize(3 * size);
  RowWork work = {};
  work.counts = scratch.counts.data();
  work.exitRe = scratch.exits.data();
  work.exitIm = scratch.exits.data() + size;
  work.values = scratch.exits.data() + 2 * size;
  return work;
}

// 2x2 supersampling: the plain pass keeps the index image a plain render
// gives, the second pass samples four points per pixel, and each pixel gets
// the mean of its four colours, channel by channel, rounded down.
// One colouring pass over a grid: the routine's, or the view's algorithm rows.
struct Pass {
  const FractalView& view;
  RenderScratch& scratch;
  ColoringRoutine routine;

  void operator()(int width, int height, double stepRe, double stepIm, double startRe,
                  double startIm, std::uint8_t* output) const {
    if (routine != nullptr) {
      routine(width, height, stepRe, stepIm, startRe, startIm, output);
    } else {
      ColorRows(view.algorithm, view.c, view.cycleOffset, width, height, stepRe, stepIm, startRe,
                startIm, output, scratch);
    }
  }
};

void RenderAntiAliased(const Pass& pass, const Palette& palette, const RenderTarget& t,
                       double stepRe, double stepIm) {
  const ViewWindow& v = pass.view.window;
  platform::ProgressSetRange(3 * t.height);
  pass(t.width, t.height, stepRe, stepIm, v.reMin, v.imMin, t.indexImage);
  const std::size_t count = PixelCount(t.width, t.height);
  if (t.antiAliasBuffer == nullptr && count > 0) {
    // No 2x buffer (only the dialog makes one): the plain picture stands.
    ColorPixels(t.indexImage, t.pixelImage, count, palette);
    return;
  }
  // Twice the width and height; the product overflows no int the view could hold.
  pass(2 * t.width, 2 * t.height, stepRe * 0.5, stepIm * 0.5, v.reMin, v.imMin,
       t.antiAliasBuffer);
  const std::size_t wide = 2 * static_cast<std::size_t>(t.width);
  for (int y = 0; y < t.height; ++y) {
    const std::uint8_t* lower = t.antiAliasBuffer + 2 * static_cast<std::size_t>(y) * wide;
    const std::uint8_t* upper = lower + wide;
    std::uint32_t* out = t.pixelImage + static_cast<std::size_t>(y) * t.width;
    for (int x = 0; x < t.width; ++x) {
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
}

}  // namespace

std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void ColorRows(int algorithm, JuliaConstant c, std::int32_t cycleOffset, int width, int height,
               double stepRe, double stepIm, double startRe, double startIm, std::uint8_t* output,
               RenderScratch& scratch) {
  if (height <= 0) return;
  if (width <= 0) {
    for (int y = 0; y < height; ++y) platform::ProgressStep();
    return;
  }
  const RowKernel kernel = ColoringAlgorithmFor(algorithm).kernels[static_cast<int>(ActiveIsa())];
  RowArgs row = {RowRealParts(scratch.rowRe, width, startRe, stepRe), startIm, width, c.re, c.im,
                 cycleOffset};
  RowWork work = RowWorkFor(scratch, width);
  // Curvature Estimation turns its first pixel from the start point and its mirror.
  work.previousRe = startRe;
  work.previousIm = startIm;
  work.beforePreviousRe = -startRe;
  work.beforePreviousIm = -startIm;
  for (int y = 0; y < height; ++y) {
    kernel(row, work, output + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    platform::ProgressStep();
    row.im += stepIm;
  }
}

void RenderPicture(const FractalView& view, const Palette& palette, RenderMode mode,
                   const RenderTarget& target, RenderScratch& scratch, ColoringRoutine routine) {
  const Pass pass = {view, scratch, routine};
  const ViewWindow& v = view.window;
  const double stepRe = (v.reMax - v.reMin) / target.width;
  const double stepIm = (v.imMax - v.imMin) / target.height;
  platform::ProgressReset();
  switch (mode) {
    case RenderMode::parameterPlane:
      // The parameter plane over the same grid; the index image stays as it was.
      if (PixelCount(target.width, target.height) > 0) {
        RenderParameterMap(stepRe, stepIm, v.reMin, v.imMin, target.height, target.width,
                           target.pixelImage, scratch.rowRe);
      }
      return;
    case RenderMode::antiAliased:
      RenderAntiAliased(pass, palette, target, stepRe, stepIm);
      return;
    case RenderMode::plain:
      platform::ProgressSetRange(target.height);
      // A view without pixels has no buffer, yet still makes its progress steps.
      pass(target.width, target.height, stepRe, stepIm, v.reMin, v.imMin, target.indexImage);
      if (target.pixelImage == nullptr) return;  // the indices are the picture
      ColorPixels(target.indexImage, target.pixelImage, PixelCount(target.width, target.height),
                  palette);
      return;
  }
}

bool RowsStandAlone(int algorithm) {
  return ColoringAlgorithmFor(algorithm).index != kCurvatureEstimation;
}

void RenderPlainRows(const FractalView& view, int width, int height, int first, int count,
                     std::uint8_t* output, RenderScratch& scratch) {
  const ViewWindow& v = view.window;
  const double stepRe = (v.reMax - v.reMin) / width;
  const double stepIm = (v.imMax - v.imMin) / height;
  double startIm = v.imMin;
  for (int row = 0; row < first; ++row) startIm += stepIm;
  ColorRows(view.algorithm, view.c, view.cycleOffset, width, count, stepRe, stepIm, v.reMin,
            startIm, output, scratch);
}

void ReleasePaletteTables() { ReleaseColourPairs(); }

void ColorPixels(const std::uint8_t* index, std::uint32_t* pixels, std::size_t count,
                 const Palette& palette) {
  ActiveKernels().refresh(index, pixels, count, palette.data());
}

void CyclePixels(std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::int32_t delta,
                 const Palette& palette, std::uint32_t* surface) {
  ActiveKernels().cycle(index, pixels, count, static_cast<std::uint8_t>(delta), palette.data(),
                        surface);
}

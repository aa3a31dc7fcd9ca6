#include "render/grey_maps.h"

#include "base/escape.h"
#include "kernels/kernel_choice.h"

namespace {

// Writes width x height grey pixels of the escape counts: of the Julia set of
// c, or on the parameter plane, where each sample p is its own constant.
void RenderGreyMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                   int width, std::uint32_t* pixels, std::vector<double>& rowScratch,
                   const JuliaConstant& c, bool parameterPlane) {
  if (height <= 0 || width <= 0) return;
  CountArgs row = {
      RowRealParts(rowScratch, width, startRe, stepRe), startIm, width, c.re, c.im, parameterPlane};
  std::uint32_t greyOf[MaxIterations + 1];
  for (int n = 0; n <= MaxIterations; ++n) greyOf[n] = GreyPixel(n);
  const PipelineKernels& kernels = ActiveKernels();
  for (int y = 0; y < height; ++y) {
    kernels.countPixels(row, greyOf, pixels + static_cast<std::size_t>(y) * width);
    row.im += stepIm;
  }
}

}  // namespace

void RenderParameterMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, std::vector<double>& rowScratch) {
  RenderGreyMap(stepRe, stepIm, startRe, startIm, height, width, pixels, rowScratch, {}, true);
}

void RenderJuliaGreyMap(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, std::vector<double>& rowScratch,
                        JuliaConstant c) {
  RenderGreyMap(stepRe, stepIm, startRe, startIm, height, width, pixels, rowScratch, c, false);
}

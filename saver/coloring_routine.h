// The part every colouring routine shares: the walk over the sample points and
// the byte rule. A routine only says what value a point has.
#pragma once

#include <cstddef>
#include <cstdint>

#include "saver/escape.h"
#include "saver/settings.h"

// Fills output with (value(re, im, c) + CycleOffset) mod 256 for every sample
// point in routine order, stepping the render progress once per row; the
// current Julia constant and offset are read once per call.
template <typename PointValue>
inline void ColorEachSample(int width, int height, double stepRe, double stepIm, double startRe,
                            double startIm, std::uint8_t* output, PointValue&& value) {
  const JuliaConstant c = saverSettings.juliaConstant;
  const std::int32_t offset = saverSettings.cycleOffset;
  ForEachSample(width, height, stepRe, stepIm, startRe, startIm,
                [&](double re, double im, std::size_t at) {
                  output[at] = IndexByte(value(re, im, c), offset);
                });
}

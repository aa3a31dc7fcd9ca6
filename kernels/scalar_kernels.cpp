// The scalar kernels: the rows of the seven algorithms and the count and
// cycling kernels, one orbit, one byte and one colour at a time; the reference
// for the vector forms.
#include <cmath>
#include <cstring>

#include "base/escape.h"
#include "kernels/algorithms/truncation.h"
#include "kernels/row_kernels.h"

namespace {

template <typename Out>
void Counts(const CountArgs& row, const Out* table, Out* out) {
  for (int col = 0; col < row.width; ++col) {
    const double re = row.re[col];
    const double cRe = row.parameterPlane ? re : row.cRe;
    const double cIm = row.parameterPlane ? row.im : row.cIm;
    out[col] = table[EscapeIterate(re, row.im, cRe, cIm).count];
  }
}

void CountBytes(const CountArgs& row, const std::uint8_t* table, std::uint8_t* out) {
  Counts(row, table, out);
}

void CountPixels(const CountArgs& row, const std::uint32_t* table, std::uint32_t* out) {
  Counts(row, table, out);
}

void Cycle(std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::uint8_t step,
           const std::uint32_t* palette, std::uint32_t* surface) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t next = static_cast<std::uint8_t>(index[i] + step);
    index[i] = next;
    pixels[i] = palette[next];
  }
  // A surface that is the pixel image already holds them.
  if (surface != nullptr && surface != pixels && count > 0) {
    std::memcpy(surface, pixels, count * sizeof *pixels);
  }
}

void Refresh(const std::uint8_t* index, std::uint32_t* pixels, std::size_t count,
             const std::uint32_t* palette) {
  for (std::size_t i = 0; i < count; ++i) pixels[i] = palette[index[i]];
}

}  // namespace

void AtanEach(double* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = std::atan(values[i]);
}

void LogEach(double* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = std::log(values[i]);
}

const PipelineKernels kScalarKernels = {CountBytes, CountPixels, Cycle, Refresh};

namespace {

// A point's imaginary part: its own in a turned view, else the row's.
double PointIm(const RowArgs& row, int col) { return row.imAt != nullptr ? row.imAt[col] : row.im; }

}  // namespace

// The rows of the seven algorithms, each from its own file.
#define QUORVANE_SCALAR_ROWS
#include "kernels/algorithms/curvature_estimation.inc"
#include "kernels/algorithms/distance_estimation.inc"
#include "kernels/algorithms/escape_angle.inc"
#include "kernels/algorithms/escape_time.inc"
#include "kernels/algorithms/finite_attractors.inc"
#include "kernels/algorithms/gaussian_integers.inc"
#include "kernels/algorithms/statistic.inc"
#undef QUORVANE_SCALAR_ROWS

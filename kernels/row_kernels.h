// Row kernels: one row of palette indices as a pure function of the row's
// sample points, the Julia constant and the cycle offset, in a scalar form and
// one vector form per instruction set, and the count and cycling kernels the
// rest of the pipeline shares.
//
// The instruction-set units include this header, so it holds only plain types
// and declarations. An inline function or template used both here and in the
// baseline code would be compiled with wide instructions in those units, and
// the linker may keep that copy for every caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/escape_limits.h"

// One row of sample points and what its indices depend on.
struct RowArgs {
  const double* re;  // width real parts, made by repeated addition
  double im;
  int width;  // at least 1
  double cRe;
  double cIm;
  std::int32_t offset;  // CycleOffset: index = (value + offset) mod 256
  // A turned view's points do not share one imaginary part: width of them,
  // made by repeated addition like re. Null: every point's is im.
  const double* imAt = nullptr;
};

// Scratch of at least width entries each, which the caller owns, and the scan
// state Curvature Estimation carries from one row to the next.
struct RowWork {
  std::uint8_t* counts;
  double* exitRe;
  double* exitIm;
  double* values;     // the arguments of atan or log, then their results
  double previousRe;  // the last two exit points in scan order
  double previousIm;
  double beforePreviousRe;
  double beforePreviousIm;
};

using RowKernel = void (*)(const RowArgs& row, RowWork& work, std::uint8_t* out);

// Escape counts only, each written as table[count] (count 0..84). On the
// parameter plane every sample point p iterates z -> z^2 + p from z0 = p.
struct CountArgs {
  const double* re;
  double im;
  int width;
  double cRe;
  double cIm;
  bool parameterPlane;
};

// The kernels of one instruction set beyond the colouring rows.
struct PipelineKernels {
  void (*countBytes)(const CountArgs& row, const std::uint8_t* table, std::uint8_t* out);
  void (*countPixels)(const CountArgs& row, const std::uint32_t* table, std::uint32_t* out);
  // index[i] += step (wrapping), then pixels[i] = palette[index[i]], and the
  // same into surface[i] unless surface is null: a surface that shows the
  // image gets it in the same pass instead of by a second copy. A surface
  // that is pixels is written once.
  void (*cycle)(std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::uint8_t step,
                const std::uint32_t* palette, std::uint32_t* surface);
  // pixels[i] = palette[index[i]].
  void (*refresh)(const std::uint8_t* index, std::uint32_t* pixels, std::size_t count,
                  const std::uint32_t* palette);
};

// Constants of the rules, the same for the scalar and the vector kernels.
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kHalfPi = 1.5707963267948966;
inline constexpr double kPiOver128 = 0.02454369260617026;

// values[i] = atan(values[i]) or log(values[i]), one C library call each, in
// the baseline code: the vector kernels do all around these calls themselves,
// and these give exactly what the scalar kernels' calls give.
void AtanEach(double* values, int count);
void LogEach(double* values, int count);

// Every instruction set has the same row kernels, the scalar code too.
#define QUORVANE_ROW_KERNELS                                                         \
  void EscapeTimeRow(const RowArgs& row, RowWork& work, std::uint8_t* out);          \
  void EscapeAngleRow(const RowArgs& row, RowWork& work, std::uint8_t* out);         \
  void DistanceEstimationRow(const RowArgs& row, RowWork& work, std::uint8_t* out);  \
  void CurvatureEstimationRow(const RowArgs& row, RowWork& work, std::uint8_t* out); \
  void StatisticRow(const RowArgs& row, RowWork& work, std::uint8_t* out);           \
  void GaussianIntegersRow(const RowArgs& row, RowWork& work, std::uint8_t* out);    \
  void FiniteAttractorsRow(const RowArgs& row, RowWork& work, std::uint8_t* out);

// The scalar kernels: one orbit and one rule per pixel, the reference every
// vector kernel must match byte for byte.
QUORVANE_ROW_KERNELS
extern const PipelineKernels kScalarKernels;

// The vector kernels, one namespace per instruction set, each namespace in its
// own unit built with that set's flags. SSE2 is the baseline of every x86-64
// processor; AVX2 and AVX-512 run only where the processor and system have them.
namespace sse2 {
QUORVANE_ROW_KERNELS
extern const PipelineKernels kKernels;
}  // namespace sse2

namespace avx2 {
QUORVANE_ROW_KERNELS
extern const PipelineKernels kKernels;
}  // namespace avx2

namespace avx512 {
QUORVANE_ROW_KERNELS
extern const PipelineKernels kKernels;
// out[i] = sqrt(in[i]) by the square root the Statistic kernel takes on the
// multiply and add ports, which must equal the correctly rounded one.
void PortRoots(const double* in, double* out, int count);
}  // namespace avx512

// Whether the vector kernels take some square roots on the multiply and add
// ports (the AVX-512 Statistic kernel's PortRoots): where the square root unit
// is the narrow part, as on Intel's cores, and not on AMD's from Zen 5 on,
// whose unit keeps up with a root per step of every chain. Found from the
// processor at the first question (kernel_choice.cpp); the tests force each
// way. Either way gives the same roots.
bool RootsOnPorts();
void ChooseRootsOnPorts(bool onPorts);

// Whether the AVX-512 cycling and refresh kernels keep the palette in
// registers, as four byte planes, and colour 64 indices at a time with byte
// permutes (VBMI) instead of looking up pairs in a table in memory: where the
// processor has VBMI. The tests force each way; asking for registers where
// there is no VBMI changes nothing and gives false.
bool PaletteInRegisters();
bool ChoosePaletteInRegisters(bool inRegisters);

#undef QUORVANE_ROW_KERNELS

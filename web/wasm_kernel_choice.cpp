// The kernel choice in WebAssembly: no CPUID there, and the SSE2 kernels are
// the widest this build has (each SSE2 operation becomes a SIMD128 one). The
// scalar kernels stay selectable, as natively, for the checks that compare.
#include "kernels/kernel_choice.h"

namespace {

bool chosen = false;
Isa active = Isa::sse2;

}  // namespace

bool IsaSupported(Isa isa) { return isa == Isa::scalar || isa == Isa::sse2; }

Isa BestIsa() { return Isa::sse2; }

Isa ActiveIsa() { return chosen ? active : BestIsa(); }

bool ChooseIsa(Isa isa) {
  if (!IsaSupported(isa)) return false;
  active = isa;
  chosen = true;
  return true;
}

const PipelineKernels& KernelsFor(Isa isa) {
  return isa == Isa::scalar ? kScalarKernels : sse2::kKernels;
}

const PipelineKernels& ActiveKernels() { return KernelsFor(ActiveIsa()); }

// The algorithm table names a row for every instruction set; the wide ones are
// never chosen here, so their names stand for the SSE2 rows.
#define QUORVANE_SSE2_ROW(ns, name)                                      \
  namespace ns {                                                         \
  void name##Row(const RowArgs& row, RowWork& work, std::uint8_t* out) { \
    sse2::name##Row(row, work, out);                                     \
  }                                                                      \
  }
#define QUORVANE_SSE2_ROWS(ns)               \
  QUORVANE_SSE2_ROW(ns, EscapeTime)          \
  QUORVANE_SSE2_ROW(ns, EscapeAngle)         \
  QUORVANE_SSE2_ROW(ns, DistanceEstimation)  \
  QUORVANE_SSE2_ROW(ns, CurvatureEstimation) \
  QUORVANE_SSE2_ROW(ns, Statistic)           \
  QUORVANE_SSE2_ROW(ns, GaussianIntegers)    \
  QUORVANE_SSE2_ROW(ns, FiniteAttractors)
QUORVANE_SSE2_ROWS(avx2)
QUORVANE_SSE2_ROWS(avx512)
#undef QUORVANE_SSE2_ROWS
#undef QUORVANE_SSE2_ROW

// Only the AVX-512 kernels ask these two.
bool RootsOnPorts() { return false; }
void ChooseRootsOnPorts(bool) {}
bool PaletteInRegisters() { return false; }
bool ChoosePaletteInRegisters(bool inRegisters) { return !inRegisters; }

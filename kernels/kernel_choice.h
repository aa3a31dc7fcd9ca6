// Which kernels run: the widest instruction set this processor and system
// support, found once at the first render, or one forced by name (the tool's
// --isa, the tests). Every render, count and cycling step asks here.
#pragma once

#include "kernels/row_kernels.h"

enum class Isa : int { scalar = 0, sse2 = 1, avx2 = 2, avx512 = 3 };
inline constexpr int kIsaCount = 4;
inline constexpr const char* kIsaNames[kIsaCount] = {"scalar", "sse2", "avx2", "avx512"};

// Whether the processor has the instructions and the system saves their registers.
bool IsaSupported(Isa isa);
// The widest supported set; AVX-512 needs F, VL, DQ and BW.
Isa BestIsa();

// The set in use: BestIsa() until ChooseIsa picks another.
Isa ActiveIsa();
// Uses isa from now on; false, changing nothing, when it is not supported here.
bool ChooseIsa(Isa isa);
// The name's set ("scalar", "sse2", "avx2", "avx512"); false for any other name.
bool IsaFromName(const char* name, Isa& isa);

const PipelineKernels& KernelsFor(Isa isa);
const PipelineKernels& ActiveKernels();

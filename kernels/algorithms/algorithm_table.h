// The seven colouring algorithms in list order: the one table that the
// renders, the dialog's combo box, the tool, the tests and the benchmarks read.
// Each algorithm's rule lives in its own file beside this one, its scalar row
// and its vector row side by side.
#pragma once

#include "base/types.h"
#include "kernels/kernel_choice.h"

struct ColoringAlgorithm {
  ColoringAlgorithmIndex index;
  const char* name;
  const char* configId;          // its menu entry's id in the XScreenSaver config
  RowKernel kernels[kIsaCount];  // by Isa: scalar, sse2, avx2, avx512
};
extern const ColoringAlgorithm kColoringAlgorithms[kAlgorithmCount];

// The algorithm of an index; Escape Time's for any index outside 0..6.
const ColoringAlgorithm& ColoringAlgorithmFor(int algorithm);

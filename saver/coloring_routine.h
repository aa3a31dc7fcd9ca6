// The part every colouring routine shares: the walk over the rows, the
// progress, and the choice of row kernel. A routine only names its algorithm;
// its rule lives in the row kernels.
#pragma once

#include <cstdint>

#include "kernels/row_kernels.h"

// Fills output (width x height bytes, row 0 at startIm) with the rows that
// the algorithm's row kernel for the active instruction set gives, stepping
// the render progress once per row; the sample points are the routine
// contract's (real parts by repeated addition from startRe, rows by repeated
// addition from startIm), the Julia constant and offset are read once per call.
// Nothing at all for a height of 0 or less; rows without pixels still step.
void ColorRows(int algorithm, int width, int height, double stepRe, double stepIm, double startRe,
               double startIm, std::uint8_t* output);

// The render state's row scratch for rows of width pixels; it only grows, so
// a render of an unchanged view allocates nothing.
RowWork ViewRowWork(int width);

// From the settings to the picture: the colouring routine contract, the render
// pass, the palette look-up and palette cycling.
#pragma once

#include <cstdint>
#include <vector>

#include "kernels/kernel_choice.h"
#include "saver/types.h"

// Fills output (width x height bytes, row 0 at startIm) with one palette index
// per pixel, (value + CycleOffset) mod 256, stepping the render progress once
// per row. Reads the current Julia constant and cycle offset.
using ColoringRoutine = void (*)(int width, int height, double stepRe, double stepIm,
                                 double startRe, double startIm, std::uint8_t* output);

void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output);

// The seven colouring algorithms in list order, the one list that selection,
// the dialog's combo box, the tool, the tests and the benchmarks read.
struct ColoringAlgorithm {
  ColoringAlgorithmIndex index;
  const char* name;
  ColoringRoutine routine;       // keeps the routine contract; runs the kernel below
  RowKernel kernels[kIsaCount];  // by Isa: scalar, sse2, avx2, avx512
};
extern const ColoringAlgorithm kColoringAlgorithms[kAlgorithmCount];

// The view and everything a render of it uses. Every buffer belongs to the
// view and goes with it (ReleaseView).
struct RenderState {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexImage;
  std::vector<std::uint32_t> pixelImage;
  // The 2x index buffer of the anti-aliased render; only the dialog makes one.
  std::vector<std::uint8_t> antiAliasBuffer;
  // A row's real parts, counts, and exit points (real parts, imaginary parts,
  // then the values of the rules), grown to the widest row rendered.
  std::vector<double> rowScratch;
  std::vector<std::uint8_t> countScratch;
  std::vector<double> exitScratch;
  const Palette* palette = nullptr;
  ColoringRoutine routine = EscapeTimeRoutine;
};

extern RenderState renderState;

// The routine of kColoringAlgorithms[algorithm]; Escape Time's outside 0..6.
void SelectColoringRoutine(int algorithm);
ColoringRoutine ColoringRoutineFor(int algorithm);

// Sizes the view and its two images; a width or height of 0 or less holds no pixels.
void SetViewSize(int width, int height);
// The buffer of the anti-aliased render, 4 x width x height, for the current view size.
void AllocateAntiAliasBuffer();
void ReleaseView();

// The render pass reads the dialog's swapped and antiAliasRequested flags
// (ConfigDialogState): while swapped it draws the parameter plane into the
// pixels; on request it makes one 2x2 supersampled picture.

void RenderView();
void RefreshPixels();
void CycleForward();
void CycleBackward();

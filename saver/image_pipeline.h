// From the settings to the picture: the colouring routine contract, the render
// pass, the palette look-up and palette cycling.
#pragma once

#include <cstdint>
#include <vector>

#include "saver/types.h"

// Fills output (width x height bytes, row 0 at startIm) with one palette index
// per pixel, (value + CycleOffset) mod 256, stepping the render progress once
// per row. Reads the current Julia constant and cycle offset.
using ColoringRoutine = void (*)(int width, int height, double stepRe, double stepIm,
                                 double startRe, double startIm, std::uint8_t* output);

void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output);

struct RenderState {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexImage;
  std::vector<std::uint32_t> pixelImage;
  const Palette* palette = nullptr;
  ColoringRoutine routine = EscapeTimeRoutine;
};

extern RenderState renderState;

// The dialog's picture flags that the render pass reads; always off in the saver.
struct PreviewFlags {
  bool swapped = false;
  bool antiAliasRequested = false;
};
extern PreviewFlags previewFlags;

// Routines beyond Escape Time register here as they are built; indices 0..6.
void SelectColoringRoutine(int algorithm);
ColoringRoutine ColoringRoutineFor(int algorithm);

// Sizes the view and its two images; a width or height of 0 or less holds no pixels.
void SetViewSize(int width, int height);
void ReleaseView();

void RenderView();
void RefreshPixels();
void CycleForward();
void CycleBackward();

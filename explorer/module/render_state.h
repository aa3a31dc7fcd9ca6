// The Windows faces' render state and the pipeline's named operations on it.
// Only one face runs in a process (the saver or the dialog); it owns this
// state, sizes the view and frees it when its window ends. Each operation is a
// thin call on the render layer's explicit forms.
#pragma once

#include <cstdint>
#include <vector>

#include "render/image_pipeline.h"

// The routines of the seven algorithms, in list order. Each keeps the routine
// contract with the current Julia constant and cycle offset of saverSettings.
void EscapeTimeRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output);
void EscapeAngleRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                        double startIm, std::uint8_t* output);
void DistanceEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                               double startIm, std::uint8_t* output);
void CurvatureEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                                double startIm, std::uint8_t* output);
void StatisticRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                      double startIm, std::uint8_t* output);
void GaussianIntegersRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output);
void FiniteAttractorsRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output);

// The view and everything a render of it uses. Every buffer belongs to the
// view and goes with it (ReleaseView).
struct RenderState {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> indexImage;
  std::vector<std::uint32_t> pixelImage;
  // Where the face shows the view from memory laid out as the pixel image
  // (the saver's DIB section), that memory is the pixel image and pixelImage
  // stays empty: each pass writes the pixels once, where they are shown.
  std::uint32_t* surface = nullptr;
  // The 2x index buffer of the anti-aliased render; only the dialog makes one.
  std::vector<std::uint8_t> antiAliasBuffer;
  RenderScratch scratch;
  const Palette* palette = nullptr;
  ColoringRoutine routine = EscapeTimeRoutine;
};

extern RenderState renderState;

// The routine of an algorithm index; Escape Time's outside 0..6.
ColoringRoutine ColoringRoutineFor(int algorithm);
// Makes that routine current; the stored "Coloring Algorithm" stays as it is.
void SelectColoringRoutine(int algorithm);

// Sizes the view and its two images, and gives its renders a thread for each
// processor of the process's affinity; a width or height of 0 or less holds no
// pixels and no threads. With a surface (the view's upload destination, of this size) the
// pixels live there and no pixel image is made.
void SetViewSize(int width, int height, std::uint32_t* surface = nullptr);
// The buffer of the anti-aliased render, 4 x width x height, for the current view size.
void AllocateAntiAliasBuffer();
void ReleaseView();

// The render pass reads the dialog's swapped and antiAliasRequested flags
// (ConfigDialogState): while swapped it draws the parameter plane into the
// pixels; on request it makes one 2x2 supersampled picture. Each ends with
// the upload of the pixels to the view.
void RenderView();
void RefreshPixels();
void CycleForward();
void CycleBackward();

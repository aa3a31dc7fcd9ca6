// From a view of the plane to its picture: the rows of a colouring algorithm,
// the render pass in its three modes, the palette look-up and palette cycling.
// Every function takes what it works on as arguments; the faces own the
// buffers and the settings and pass them in.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/escape.h"
#include "base/types.h"
#include "kernels/algorithms/algorithm_table.h"
#include "render/work_scheduler.h"

// One thread's row scratch: a row's real parts, counts and exit points.
struct RowScratch {
  std::vector<double> rowRe;
  std::vector<double> rowImAt;  // a turned view's imaginary part of each point of a row
  std::vector<std::uint8_t> counts;
  std::vector<double> exits;  // real parts, imaginary parts, then the rules' values
};

// The scratch a view's renders use, and the threads they split over. It only
// grows, so renders of an unchanged view allocate nothing. Its own row
// scratch is the calling thread's.
struct RenderScratch : RowScratch {
  std::vector<double> rowIm;               // each row's imaginary part
  std::vector<double> rowStartRe;          // a turned view's each row's first real part
  std::vector<RowScratch> workerRows;      // the workers' row scratch, slot 1 first
  std::unique_ptr<WorkScheduler> workers;  // none: renders run on the calling thread alone
  // Set by another thread or a signal handler, it stops the render under way
  // within one band of rows on each thread; the images are then incomplete.
  const std::atomic<bool>* stop = nullptr;
  int bandRows = 0;  // rows per band; 0 picks them from the width
};

// Makes scratch's renders split over threads in all, the calling thread
// among them; 1 (or less) renders on the calling thread alone, without
// threads. The pool is made here, once, and lives as long as scratch.
void SetRenderThreads(RenderScratch& scratch, int threads);
// The threads scratch's renders split over.
int RenderThreads(const RenderScratch& scratch);

// What a picture shows: the window's centre, width and height, turned by
// angle about its centre.
struct FractalView {
  ViewWindow window;
  JuliaConstant c;
  std::int32_t cycleOffset = 0;  // index = (value + offset) mod 256
  int algorithm = kEscapeTime;   // 0..6; any other index draws Escape Time
  // Radians, counterclockwise: the picture's rightward axis points at angle in
  // the plane. 0 is the window as it stands, sampled exactly as ever.
  double angle = 0.0;
};

// The sample points of a picture of a turned view: point (col, row) is the
// start, plus col column steps, plus row row steps, each by repeated addition
// (a row's first point from the first point of the row before, the others from
// the point before them in the row).
struct SampleGrid {
  double startRe = 0.0;
  double startIm = 0.0;
  double colRe = 0.0;  // one pixel to the right
  double colIm = 0.0;
  double rowRe = 0.0;  // one pixel up (row 0 lies at the start)
  double rowIm = 0.0;
};

// The grid of width x height pixels over the window turned by angle about its
// centre: the pixels' sizes are the unturned window's, (reMax - reMin) / width
// by (imMax - imMin) / height, and the first point is the corner that
// reMin, imMin becomes.
SampleGrid TurnedGrid(const ViewWindow& window, double angle, int width, int height);

enum class RenderMode {
  plain,           // the algorithm's indices, then their colours
  antiAliased,     // the plain indices, and the mean colour of 2x2 samples as pixels
  parameterPlane,  // the grey map of the parameter plane as pixels; indices untouched
};

// A view's pictures: width x height indices and pixels, row 0 at imMin, and
// for the anti-aliased mode 4 x width x height bytes of 2x indices (without
// them an anti-aliased request gives the plain picture; a view without pixels
// needs none). A plain render into a target without a pixel image makes the
// indices only, for those who read them with the palette.
struct RenderTarget {
  int width = 0;
  int height = 0;
  std::uint8_t* indexImage = nullptr;
  std::uint32_t* pixelImage = nullptr;
  std::uint8_t* antiAliasBuffer = nullptr;
};

// width x height, or 0 when either is 0 or less.
// The longest side of a picture that a face renders on request (the tool, the
// page's pictures by size).
inline constexpr long long kMaxPictureSide = 32768;
std::size_t PixelCount(int width, int height);

// Fills output (width x height bytes, row 0 at startIm) with the algorithm's
// rows for the active instruction set, stepping the render progress once per
// row: real parts by repeated addition from startRe, rows by repeated addition
// from startIm. Nothing at all for a height of 0 or less; rows without pixels
// still step. An algorithm outside 0..6 draws Escape Time. The rows split
// over scratch's threads; the bytes are the same for any number of them, and
// the progress steps on the calling thread as rows are done.
void ColorRows(int algorithm, JuliaConstant c, std::int32_t cycleOffset, int width, int height,
               double stepRe, double stepIm, double startRe, double startIm, std::uint8_t* output,
               RenderScratch& scratch);

// ColorRows over a turned grid: each row's points made by repeated addition
// along the grid's axes. The same split over threads, the same bytes for any
// number of them, the same progress.
void ColorGridRows(int algorithm, JuliaConstant c, std::int32_t cycleOffset, int width, int height,
                   const SampleGrid& grid, std::uint8_t* output, RenderScratch& scratch);

// Whether the algorithm makes each row from its own points alone: all but
// Curvature Estimation, which turns each row's first pixel from the row before.
bool RowsStandAlone(int algorithm);
// Rows first .. first + count - 1 of the view's plain render at width x
// height, exactly as RenderPicture makes them (each row's imaginary part by
// the same repeated additions), into output (width x count bytes), for a view
// whose algorithm's rows stand alone. A turned view's rows come from its
// turned grid, their first points by the same repeated additions.
void RenderPlainRows(const FractalView& view, int width, int height, int first, int count,
                     std::uint8_t* output, RenderScratch& scratch);

// The colouring routine contract: fills output (width x height bytes, row 0
// at startIm) with one palette index per pixel, (value + CycleOffset) mod 256,
// stepping the render progress once per row; the Julia constant and offset
// are the routine's own (the Windows faces' routines read their settings).
using ColoringRoutine = void (*)(int width, int height, double stepRe, double stepIm,
                                 double startRe, double startIm, std::uint8_t* output);

// The whole view in the given mode: resets the progress, sets its range (the
// plain and anti-aliased passes) and fills the target's images. Uploads
// nothing. The passes colour with routine where one is given, else with the
// rows of the view's algorithm, constant and offset. Every pass splits over
// scratch's threads. False when scratch.stop ended it part-way. A turned view
// (angle not 0) colours with the view's algorithm rows over its turned grid
// (a routine takes an unturned grid only); the parameter plane is drawn
// unturned.
bool RenderPicture(const FractalView& view, const Palette& palette, RenderMode mode,
                   const RenderTarget& target, RenderScratch& scratch,
                   ColoringRoutine routine = nullptr);

// The grey maps of render/grey_maps.h, the same pixels, split over scratch's
// threads: the Julia set of *julia, or the parameter plane where julia is
// null. False when scratch.stop ended it part-way.
bool RenderGreyMapBands(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, RenderScratch& scratch,
                        const JuliaConstant* julia);

// Gives back what the colouring kernels keep on this thread for the last
// palette (a table of 512 KiB), as a view that closes gives back everything.
void ReleasePaletteTables();

// pixels[i] = palette[index[i]] for count pixels; a big picture split over
// pool's threads where one is given.
void ColorPixels(const std::uint8_t* index, std::uint32_t* pixels, std::size_t count,
                 const Palette& palette, WorkScheduler* pool = nullptr);

// One cycling step of delta (mod 256) over count pixels: every index moves by
// delta and its pixel becomes the palette's colour of the new index. A
// surface that shows the picture gets the same pixels in the same pass
// instead of by a second copy; null when there is none.
void CyclePixels(std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::int32_t delta,
                 const Palette& palette, std::uint32_t* surface);

// Walks width x height sample points in the order ColorRows does, calling
// pixel(re, im, outIndex) for each; no progress. For references beside the kernels.
template <typename PerPixel>
inline void ForEachSample(int width, int height, double stepRe, double stepIm, double startRe,
                          double startIm, std::vector<double>& scratch, PerPixel&& pixel) {
  if (height <= 0) return;
  const double* re = width > 0 ? RowRealParts(scratch, width, startRe, stepRe) : nullptr;
  double im = startIm;
  std::size_t at = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) pixel(re[col], im, at++);
    im += stepIm;
  }
}

#include "render/image_pipeline.h"

#include <algorithm>
#include <cmath>

#include "kernels/colour_pairs.h"
#include "kernels/kernel_choice.h"
#include "platform/platform.h"
#include "render/grey_maps.h"

namespace {

// The scratch for rows of width pixels.
RowWork RowWorkFor(RowScratch& scratch, int width) {
  const std::size_t size = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (scratch.counts.size() < size) scratch.counts.resize(size);
  if (scratch.exits.size() < 3 * size) scratch.exits.resize(3 * size);
  RowWork work = {};
  work.counts = scratch.counts.data();
  work.exitRe = scratch.exits.data();
  work.exitIm = scratch.exits.data() + size;
  work.values = scratch.exits.data() + 2 * size;
  return work;
}

WorkScheduler* Pool(RenderScratch& scratch) { return scratch.workers.get(); }

// The row scratch of a thread's slot (0 the calling thread).
RowScratch& SlotRows(RenderScratch& scratch, int slot) {
  return slot == 0 ? static_cast<RowScratch&>(scratch)
                   : scratch.workerRows[static_cast<std::size_t>(slot - 1)];
}

// Every slot's row scratch for rows of width pixels, made on this thread
// before any band runs, so that no worker allocates.
// A turned view's rows also need each point's imaginary part.
void PrepareSlots(RenderScratch& scratch, int width, bool turned = false) {
  const int threads = RenderThreads(scratch);
  if (scratch.workerRows.size() < static_cast<std::size_t>(threads - 1)) {
    scratch.workerRows.resize(static_cast<std::size_t>(threads - 1));
  }
  for (int slot = 0; slot < threads; ++slot) {
    RowScratch& rows = SlotRows(scratch, slot);
    RowWorkFor(rows, width);
    if (rows.rowRe.size() < static_cast<std::size_t>(width)) rows.rowRe.resize(width);
    if (turned && rows.rowImAt.size() < static_cast<std::size_t>(width)) {
      rows.rowImAt.resize(width);
    }
  }
}

// Each row's imaginary part, by the repeated additions of one scan from
// startIm, so that a band starting anywhere has its rows' exact values.
const double* RowImaginaryParts(RenderScratch& scratch, int height, double startIm, double stepIm) {
  scratch.rowIm.resize(static_cast<std::size_t>(height));
  double im = startIm;
  for (int row = 0; row < height; ++row) {
    scratch.rowIm[static_cast<std::size_t>(row)] = im;
    im += stepIm;
  }
  return scratch.rowIm.data();
}

// Rows per band: about kBandPixels pixels, so that a band costs far more than
// taking it, and the rows of a few costly bands still spread over every thread.
constexpr int kBandPixels = 4096;
int BandRows(const RenderScratch& scratch, int width) {
  if (scratch.bandRows > 0) return scratch.bandRows;
  return width >= kBandPixels ? 1 : kBandPixels / width;
}

// A progress step for each row done, on the calling thread.
struct ProgressSteps {
  int stepped = 0;
  void operator()(int done) {
    for (; stepped < done; ++stepped) platform::ProgressStep();
  }
};

struct NoProgress {
  void operator()(int) const {}
};

// One colouring pass over a grid: the routine's, or the view's algorithm rows.
// False when the render stopped part-way.
struct Pass {
  const FractalView& view;
  RenderScratch& scratch;
  ColoringRoutine routine;

  bool operator()(int width, int height, double stepRe, double stepIm, double startRe,
                  double startIm, std::uint8_t* output) const {
    if (view.angle != 0.0) {
      // The same window at this pass's size, turned: the 2x pass's grid halves the steps.
      ColorGridRows(view.algorithm, view.c, view.cycleOffset, width, height,
                    TurnedGrid(view.window, view.angle, width, height), output, scratch);
    } else if (routine != nullptr) {
      routine(width, height, stepRe, stepIm, startRe, startIm, output);
    } else {
      ColorRows(view.algorithm, view.c, view.cycleOffset, width, height, stepRe, stepIm, startRe,
                startIm, output, scratch);
    }
    return scratch.stop == nullptr || !scratch.stop->load(std::memory_order_relaxed);
  }
};

// 2x2 supersampling: the plain pass keeps the index image a plain render
// gives, the second pass samples four points per pixel, and each pixel gets
// the mean of its four colours, channel by channel, rounded down.
bool RenderAntiAliased(const Pass& pass, const Palette& palette, const RenderTarget& t,
                       double stepRe, double stepIm) {
  const ViewWindow& v = pass.view.window;
  RenderScratch& scratch = pass.scratch;
  platform::ProgressSetRange(3 * t.height);
  if (!pass(t.width, t.height, stepRe, stepIm, v.reMin, v.imMin, t.indexImage)) return false;
  const std::size_t count = PixelCount(t.width, t.height);
  if (t.antiAliasBuffer == nullptr && count > 0) {
    // No 2x buffer (only the dialog makes one): the plain picture stands.
    ColorPixels(t.indexImage, t.pixelImage, count, palette, Pool(scratch));
    return true;
  }
  // Twice the width and height; the product overflows no int the view could hold.
  if (!pass(2 * t.width, 2 * t.height, stepRe * 0.5, stepIm * 0.5, v.reMin, v.imMin,
            t.antiAliasBuffer)) {
    return false;
  }
  if (count == 0) return true;
  const std::size_t wide = 2 * static_cast<std::size_t>(t.width);
  auto band = [&](int first, int rows, int) {
    for (int y = first; y < first + rows; ++y) {
      const std::uint8_t* lower = t.antiAliasBuffer + 2 * static_cast<std::size_t>(y) * wide;
      const std::uint8_t* upper = lower + wide;
      std::uint32_t* out = t.pixelImage + static_cast<std::size_t>(y) * t.width;
      for (int x = 0; x < t.width; ++x) {
        const std::uint32_t s[4] = {palette[lower[2 * x]], palette[lower[2 * x + 1]],
                                    palette[upper[2 * x]], palette[upper[2 * x + 1]]};
        std::uint32_t pixel = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const std::uint32_t sum = (s[0] >> shift & 0xFF) + (s[1] >> shift & 0xFF) +
                                    (s[2] >> shift & 0xFF) + (s[3] >> shift & 0xFF);
          pixel |= (sum >> 2) << shift;
        }
        out[x] = pixel;
      }
    }
  };
  return RunBands(Pool(scratch), t.height, BandRows(scratch, t.width), scratch.stop, band,
                  NoProgress{});
}

}  // namespace

bool RenderGreyMapBands(double stepRe, double stepIm, double startRe, double startIm, int height,
                        int width, std::uint32_t* pixels, RenderScratch& scratch,
                        const JuliaConstant* julia) {
  if (height <= 0 || width <= 0) return true;
  const double* im = RowImaginaryParts(scratch, height, startIm, stepIm);
  PrepareSlots(scratch, width);
  auto band = [&](int first, int rows, int slot) {
    std::uint32_t* out = pixels + static_cast<std::size_t>(first) * static_cast<std::size_t>(width);
    std::vector<double>& rowRe = SlotRows(scratch, slot).rowRe;
    if (julia != nullptr) {
      RenderJuliaGreyMap(stepRe, stepIm, startRe, im[first], rows, width, out, rowRe, *julia);
    } else {
      RenderParameterMap(stepRe, stepIm, startRe, im[first], rows, width, out, rowRe);
    }
  };
  return RunBands(Pool(scratch), height, BandRows(scratch, width), scratch.stop, band,
                  NoProgress{});
}

void SetRenderThreads(RenderScratch& scratch, int threads) {
  if (threads <= 1) {
    scratch.workers.reset();
  } else if (RenderThreads(scratch) != threads) {
    scratch.workers.reset();  // the old pool ends before the new one starts
    scratch.workers = std::make_unique<WorkScheduler>(threads);
  }
}

int RenderThreads(const RenderScratch& scratch) {
  return scratch.workers ? scratch.workers->Threads() : 1;
}

std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

void ColorRows(int algorithm, JuliaConstant c, std::int32_t cycleOffset, int width, int height,
               double stepRe, double stepIm, double startRe, double startIm, std::uint8_t* output,
               RenderScratch& scratch) {
  if (height <= 0) return;
  if (width <= 0) {
    for (int y = 0; y < height; ++y) platform::ProgressStep();
    return;
  }
  const RowKernel kernel = ColoringAlgorithmFor(algorithm).kernels[static_cast<int>(ActiveIsa())];
  const bool carries = !RowsStandAlone(algorithm);
  const double* re = RowRealParts(scratch.rowRe, width, startRe, stepRe);
  const double* im = RowImaginaryParts(scratch, height, startIm, stepIm);
  PrepareSlots(scratch, width);
  auto band = [&](int first, int rows, int slot) {
    RowWork work = RowWorkFor(SlotRows(scratch, slot), width);
    RowArgs row = {re, startIm, width, c.re, c.im, cycleOffset};
    // Curvature Estimation turns its first pixel from the start point and its mirror.
    work.previousRe = startRe;
    work.previousIm = startIm;
    work.beforePreviousRe = -startRe;
    work.beforePreviousIm = -startIm;
    if (carries && first > 0) {
      // Its chain carries the last two exit points of the scan into the band:
      // those of the last two pixels before it, whose exit points depend on
      // nothing else. Their indices are not kept.
      const int last = width >= 2 ? 2 : 1;
      std::uint8_t unused[2];
      RowArgs before = row;
      before.re = re + (width - last);
      before.width = last;
      for (int y = std::max(0, first - (last == 2 ? 1 : 2)); y < first; ++y) {
        before.im = im[y];
        kernel(before, work, unused);
      }
    }
    for (int y = first; y < first + rows; ++y) {
      row.im = im[y];
      kernel(row, work, output + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
  };
  RunBands(Pool(scratch), height, BandRows(scratch, width), scratch.stop, band, ProgressSteps{});
}

SampleGrid TurnedGrid(const ViewWindow& w, double angle, int width, int height) {
  const double stepRe = (w.reMax - w.reMin) / width;
  const double stepIm = (w.imMax - w.imMin) / height;
  const double cosA = std::cos(angle);
  const double sinA = std::sin(angle);
  const double halfRe = (w.reMax - w.reMin) * 0.5;
  const double halfIm = (w.imMax - w.imMin) * 0.5;
  const double centreRe = w.reMin + halfRe;
  const double centreIm = w.imMin + halfIm;
  SampleGrid grid;
  grid.startRe = centreRe - (cosA * halfRe - sinA * halfIm);
  grid.startIm = centreIm - (sinA * halfRe + cosA * halfIm);
  grid.colRe = cosA * stepRe;
  grid.colIm = sinA * stepRe;
  grid.rowRe = -sinA * stepIm;
  grid.rowIm = cosA * stepIm;
  return grid;
}

void ColorGridRows(int algorithm, JuliaConstant c, std::int32_t cycleOffset, int width, int height,
                   const SampleGrid& grid, std::uint8_t* output, RenderScratch& scratch) {
  if (height <= 0) return;
  if (width <= 0) {
    for (int y = 0; y < height; ++y) platform::ProgressStep();
    return;
  }
  const RowKernel kernel = ColoringAlgorithmFor(algorithm).kernels[static_cast<int>(ActiveIsa())];
  const bool carries = !RowsStandAlone(algorithm);
  // Each row's first point, by the repeated additions of one scan, so that a
  // band starting anywhere has its rows' exact points.
  const double* firstRe = RowRealParts(scratch.rowStartRe, height, grid.startRe, grid.rowRe);
  const double* firstIm = RowRealParts(scratch.rowIm, height, grid.startIm, grid.rowIm);
  PrepareSlots(scratch, width, true);
  auto band = [&](int first, int rows, int slot) {
    RowScratch& own = SlotRows(scratch, slot);
    RowWork work = RowWorkFor(own, width);
    RowArgs row = {nullptr, 0.0, width, c.re, c.im, cycleOffset};
    const auto pointsOf = [&](int y) {
      row.re = RowRealParts(own.rowRe, width, firstRe[y], grid.colRe);
      row.imAt = RowRealParts(own.rowImAt, width, firstIm[y], grid.colIm);
      row.im = firstIm[y];
    };
    // As for an unturned view: the first pixel turns from the start point and its mirror.
    work.previousRe = grid.startRe;
    work.previousIm = grid.startIm;
    work.beforePreviousRe = -grid.startRe;
    work.beforePreviousIm = -grid.startIm;
    if (carries && first > 0) {
      const int last = width >= 2 ? 2 : 1;
      std::uint8_t unused[2];
      for (int y = std::max(0, first - (last == 2 ? 1 : 2)); y < first; ++y) {
        pointsOf(y);
        RowArgs before = row;
        before.re += width - last;
        before.imAt += width - last;
        before.width = last;
        kernel(before, work, unused);
      }
    }
    for (int y = first; y < first + rows; ++y) {
      pointsOf(y);
      kernel(row, work, output + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
    }
  };
  RunBands(Pool(scratch), height, BandRows(scratch, width), scratch.stop, band, ProgressSteps{});
}

bool RenderPicture(const FractalView& view, const Palette& palette, RenderMode mode,
                   const RenderTarget& target, RenderScratch& scratch, ColoringRoutine routine) {
  const Pass pass = {view, scratch, routine};
  const ViewWindow& v = view.window;
  const double stepRe = (v.reMax - v.reMin) / target.width;
  const double stepIm = (v.imMax - v.imMin) / target.height;
  platform::ProgressReset();
  switch (mode) {
    case RenderMode::parameterPlane:
      // The parameter plane over the same grid; the index image stays as it was.
      return RenderGreyMapBands(stepRe, stepIm, v.reMin, v.imMin, target.height, target.width,
                                target.pixelImage, scratch, nullptr);
    case RenderMode::antiAliased:
      return RenderAntiAliased(pass, palette, target, stepRe, stepIm);
    case RenderMode::plain:
      platform::ProgressSetRange(target.height);
      // A view without pixels has no buffer, yet still makes its progress steps.
      if (!pass(target.width, target.height, stepRe, stepIm, v.reMin, v.imMin, target.indexImage)) {
        return false;
      }
      if (target.pixelImage == nullptr) return true;  // the indices are the picture
      ColorPixels(target.indexImage, target.pixelImage, PixelCount(target.width, target.height),
                  palette, Pool(scratch));
      return true;
  }
  return true;
}

bool RowsStandAlone(int algorithm) {
  return ColoringAlgorithmFor(algorithm).index != kCurvatureEstimation;
}

void RenderPlainRows(const FractalView& view, int width, int height, int first, int count,
                     std::uint8_t* output, RenderScratch& scratch) {
  const ViewWindow& v = view.window;
  if (view.angle != 0.0) {
    SampleGrid grid = TurnedGrid(v, view.angle, width, height);
    for (int row = 0; row < first; ++row) {
      grid.startRe += grid.rowRe;
      grid.startIm += grid.rowIm;
    }
    ColorGridRows(view.algorithm, view.c, view.cycleOffset, width, count, grid, output, scratch);
    return;
  }
  const double stepRe = (v.reMax - v.reMin) / width;
  const double stepIm = (v.imMax - v.imMin) / height;
  double startIm = v.imMin;
  for (int row = 0; row < first; ++row) startIm += stepIm;
  ColorRows(view.algorithm, view.c, view.cycleOffset, width, count, stepRe, stepIm, v.reMin,
            startIm, output, scratch);
}

void ReleasePaletteTables() { ReleaseColourPairs(); }

void ColorPixels(const std::uint8_t* index, std::uint32_t* pixels, std::size_t count,
                 const Palette& palette, WorkScheduler* pool) {
  const PipelineKernels& kernels = ActiveKernels();
  // A small picture costs less than waking the threads; a big one goes in one
  // slice per thread, each a whole number of 64-pixel blocks.
  constexpr std::size_t kSplitFrom = std::size_t{1} << 18;
  const int threads = pool != nullptr ? pool->Threads() : 1;
  if (threads <= 1 || count < kSplitFrom) {
    kernels.refresh(index, pixels, count, palette.data());
    return;
  }
  const std::size_t slice = (count / static_cast<std::size_t>(threads) + 63) / 64 * 64;
  auto band = [&](int first, int, int) {
    const std::size_t from = static_cast<std::size_t>(first) * slice;
    if (from >= count) return;
    kernels.refresh(index + from, pixels + from, std::min(slice, count - from), palette.data());
  };
  RunBands(pool, threads, 1, nullptr, band, NoProgress{});
}

void CyclePixels(std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::int32_t delta,
                 const Palette& palette, std::uint32_t* surface) {
  ActiveKernels().cycle(index, pixels, count, static_cast<std::uint8_t>(delta), palette.data(),
                        surface);
}

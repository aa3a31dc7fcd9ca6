// Renders split over threads: the scheduler hands out each band once, stops
// when asked and reports progress from the calling thread only; every
// algorithm, mode and instruction set gives the one-thread bytes at any
// thread count and band height; an abandoned render leaves a reusable view.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernels/kernel_choice.h"
#include "platform/portable/portable.h"
#include "render/image_pipeline.h"
#include "render/work_scheduler.h"
#include "tests/unit/support/test_support.h"

namespace {

class RenderThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetProcessState();
    isa_ = ActiveIsa();
  }
  void TearDown() override {
    ChooseIsa(isa_);
    testing_support::ResetProcessState();
  }
  Isa isa_ = Isa::scalar;
};

// ---- The scheduler ----------------------------------------------------------

struct Bands {
  std::vector<std::atomic<int>> runs;   // per row: how often a band covered it
  std::vector<std::atomic<int>> inUse;  // per slot: bands running on it now
  std::atomic<int> overlaps{0};
  std::atomic<int> badSlots{0};
  std::mutex mutex;
  std::set<std::thread::id> threadIds;
  Bands(int rows, int slots) : runs(rows), inUse(slots) {}
};

TEST_F(RenderThreadsTest, EveryRowRunsOnceInBandsOnEachThreadCount) {
  const struct {
    int rows, grain;
  } kCases[] = {{0, 1}, {1, 1}, {7, 1}, {7, 3}, {7, 1000}, {1079, 1}, {1079, 16}};
  for (const int threads : {1, 2, 3, 7}) {
    WorkScheduler pool(threads);
    ASSERT_EQ(pool.Threads(), threads);
    for (const auto& c : kCases) {
      SCOPED_TRACE(testing::Message()
                   << threads << " threads, " << c.rows << " rows in bands of " << c.grain);
      Bands bands(c.rows, threads);
      auto band = [&](int first, int count, int slot) {
        if (slot < 0 || slot >= threads) {
          ++bands.badSlots;
          return;
        }
        if (bands.inUse[slot].fetch_add(1) != 0) ++bands.overlaps;
        EXPECT_LE(count, c.grain);
        for (int row = first; row < first + count; ++row) ++bands.runs[row];
        {
          const std::lock_guard<std::mutex> lock(bands.mutex);
          bands.threadIds.insert(std::this_thread::get_id());
        }
        std::this_thread::yield();
        --bands.inUse[slot];
      };
      std::vector<int> reports;
      const std::thread::id caller = std::this_thread::get_id();
      auto progress = [&](int done) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        reports.push_back(done);
      };
      EXPECT_TRUE(RunBands(&pool, c.rows, c.grain, nullptr, band, progress));
      for (int row = 0; row < c.rows; ++row) ASSERT_EQ(bands.runs[row].load(), 1) << row;
      EXPECT_EQ(bands.overlaps.load(), 0);
      EXPECT_EQ(bands.badSlots.load(), 0);
      EXPECT_LE(static_cast<int>(bands.threadIds.size()), threads);
      // Growing, and all rows at the end.
      EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
      EXPECT_EQ(std::adjacent_find(reports.begin(), reports.end()), reports.end());
      EXPECT_EQ(reports.empty() ? 0 : reports.back(), c.rows);
    }
  }
}

TEST_F(RenderThreadsTest, APoolKeepsItsThreadsFromRunToRun) {
  WorkScheduler pool(3);
  std::mutex mutex;
  std::set<std::thread::id> ids;
  auto band = [&](int, int, int) {
    const std::lock_guard<std::mutex> lock(mutex);
    ids.insert(std::this_thread::get_id());
    // Long enough that the workers wake while bands are left.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  };
  auto none = [](int) {};
  for (int run = 0; run < 10; ++run) ASSERT_TRUE(RunBands(&pool, 16, 1, nullptr, band, none));
  // Three threads at most ever ran a band: no run started threads of its own.
  EXPECT_LE(ids.size(), 3u);
  EXPECT_GE(ids.size(), 1u);
}

TEST_F(RenderThreadsTest, AStopEndsTheRunWithinABandOnEachThreadAndThePoolGoesOn) {
  for (const int threads : {1, 2, 7}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    WorkScheduler pool(threads);
    std::atomic<bool> stop{false};
    std::atomic<int> begunAfterStop{0};
    std::atomic<int> bandsRun{0};
    auto band = [&](int first, int, int) {
      if (stop.load()) ++begunAfterStop;
      ++bandsRun;
      if (first == 40) {
        stop = true;  // the view is abandoned while this band runs
      } else if (first > 40) {
        // Later bands end only after the stop: while the machine holds up
        // the thread that took band 40, the others cannot run the whole
        // picture.
        while (!stop.load()) std::this_thread::yield();
      }
    };
    int lastReport = 0;
    auto progress = [&](int done) { lastReport = done; };
    EXPECT_FALSE(RunBands(&pool, 1000, 4, &stop, band, progress));
    // Only bands that had already been taken when the stop came may start
    // after it: at most one per other thread.
    EXPECT_LE(begunAfterStop.load(), threads - 1);
    EXPECT_LT(bandsRun.load(), 250);
    EXPECT_EQ(lastReport, 4 * bandsRun.load());
    // A stop that is set before anything runs runs nothing.
    bandsRun = 0;
    EXPECT_FALSE(RunBands(&pool, 1000, 4, &stop, band, progress));
    EXPECT_EQ(bandsRun.load(), 0);
    // The next render of the view runs whole.
    stop = false;
    bandsRun = 0;
    begunAfterStop = 0;
    auto whole = [&](int, int, int) { ++bandsRun; };
    EXPECT_TRUE(RunBands(&pool, 1000, 4, &stop, whole, progress));
    EXPECT_EQ(bandsRun.load(), 250);
    EXPECT_EQ(lastReport, 1000);
  }
}

TEST_F(RenderThreadsTest, TheDefaultIsTheProcessorsThisProcessMayUse) {
  const int threads = DefaultRenderThreads();
  EXPECT_GE(threads, 1);
  EXPECT_LE(threads, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  RenderScratch scratch;
  EXPECT_EQ(RenderThreads(scratch), 1);
  SetRenderThreads(scratch, 4);
  EXPECT_EQ(RenderThreads(scratch), 4);
  SetRenderThreads(scratch, 1);
  EXPECT_EQ(RenderThreads(scratch), 1);
  EXPECT_EQ(scratch.workers, nullptr);  // one thread: no pool at all
}

// ---- The same bytes on every thread count -----------------------------------

// The instruction sets this processor runs, the scalar code first.
std::vector<Isa> Isas() {
  std::vector<Isa> isas;
  for (int isa = 0; isa < kIsaCount; ++isa) {
    if (IsaSupported(static_cast<Isa>(isa))) isas.push_back(static_cast<Isa>(isa));
  }
  return isas;
}

struct Images {
  std::vector<std::uint8_t> index, antiAlias;
  std::vector<std::uint32_t> pixels;
  bool operator==(const Images&) const = default;
};

// A fresh render of view in mode on threads threads, bands of bandRows rows
// (0: the pipeline's own choice); every buffer starts filled with a marker.
Images Render(const FractalView& view, RenderMode mode, int width, int height, int threads,
              int bandRows, const Palette& palette) {
  Images images;
  const std::size_t count = PixelCount(width, height);
  images.index.assign(count, 0xA5);
  images.pixels.assign(count, 0xDEADBEEF);
  images.antiAlias.assign(mode == RenderMode::antiAliased ? 4 * count : 0, 0x5A);
  RenderScratch scratch;
  SetRenderThreads(scratch, threads);
  scratch.bandRows = bandRows;
  const RenderTarget target = {width, height, images.index.data(), images.pixels.data(),
                               images.antiAlias.empty() ? nullptr : images.antiAlias.data()};
  EXPECT_TRUE(RenderPicture(view, palette, mode, target, scratch));
  return images;
}

const RenderMode kModes[] = {RenderMode::plain, RenderMode::antiAliased,
                             RenderMode::parameterPlane};
const char* const kModeNames[] = {"plain", "anti-aliased", "parameter plane"};

TEST_F(RenderThreadsTest, EveryAlgorithmModeAndInstructionSetGivesTheOneThreadBytes) {
  const Palette palette = testing_support::MarkedPalette();
  // Odd sizes; one and two columns carry Curvature Estimation's chain from
  // row to row through the column alone or a pair.
  const struct { int width, height; } kSizes[] = {{1, 1}, {7, 3}, {1, 9}, {2, 9}, {61, 37}};
  const struct { int threads, bandRows; } kSplits[] = {{2, 0}, {3, 1}, {7, 1}, {7, 2}, {2, 5}};
  const FractalView base = {{-1.6, -0.9, 1.4, 1.1}, {-0.74543, -0.11301}, 77, kEscapeTime};
  for (const Isa isa : Isas()) {
    ASSERT_TRUE(ChooseIsa(isa));
    for (int m = 0; m < 3; ++m) {
      for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
        FractalView view = base;
        view.algorithm = algorithm;
        for (const auto& size : kSizes) {
          const Images one = Render(view, kModes[m], size.width, size.height, 1, 0, palette);
          for (const auto& split : kSplits) {
            SCOPED_TRACE(testing::Message()
                         << kIsaNames[static_cast<int>(isa)] << " / " << kModeNames[m] << " / "
                         << kColoringAlgorithms[algorithm].name << " / " << size.width << "x"
                         << size.height << " / " << split.threads << " threads, bands of "
                         << split.bandRows);
            ASSERT_TRUE(Render(view, kModes[m], size.width, size.height, split.threads,
                               split.bandRows, palette) == one);
          }
        }
      }
    }
  }
}

// A full-size picture with an odd number of rows and columns, on the widest
// instruction set, which is what the faces run: the pipeline's own bands (two
// rows at this width), Curvature Estimation's chain across them, the
// parameter plane, and the colour pass, which is split only for pictures this
// big. The small sizes above cover the rest, the 2x pass's bands of one row too.
TEST_F(RenderThreadsTest, AFullSizePictureIsTheSameOnEveryThreadCount) {
  const Palette palette = testing_support::MarkedPalette();
  // A small set in a wide window, to keep a sanitized build fast; Escape
  // Angle and Curvature Estimation still differ from pixel to pixel where
  // orbits escape at once, so a misplaced row shows.
  const FractalView base = {{-6.0, -4.0, 6.0, 4.0}, {-0.8, 0.156}, 3, kEscapeTime};
  const int width = 1921, height = 1079;
  const struct {
    RenderMode mode;
    int algorithm;
  } kRenders[] = {{RenderMode::plain, kEscapeAngle},
                  {RenderMode::plain, kCurvatureEstimation},
                  {RenderMode::parameterPlane, kEscapeTime}};
  for (const auto& r : kRenders) {
    FractalView view = base;
    view.algorithm = r.algorithm;
    const Images one = Render(view, r.mode, width, height, 1, 0, palette);
    for (const int threads : {2, 3, 7}) {
      SCOPED_TRACE(testing::Message()
                   << kModeNames[static_cast<int>(r.mode)] << " / "
                   << kColoringAlgorithms[r.algorithm].name << " / " << threads << " threads");
      ASSERT_TRUE(Render(view, r.mode, width, height, threads, 0, palette) == one);
    }
  }
}

TEST_F(RenderThreadsTest, ProgressStepsOncePerRowOnTheCallingThread) {
  const Palette palette = testing_support::MarkedPalette();
  const FractalView view = {{-1.6, -0.9, 1.4, 1.1}, {-0.74543, -0.11301}, 0, kStatistic};
  const int width = 40, height = 53;
  std::vector<std::uint8_t> index(PixelCount(width, height)), antiAlias(4 * index.size());
  std::vector<std::uint32_t> pixels(index.size());
  RenderScratch scratch;
  SetRenderThreads(scratch, 7);
  scratch.bandRows = 1;
  RenderPicture(view, palette, RenderMode::plain, {width, height, index.data(), pixels.data()},
                scratch);
  EXPECT_EQ(portable::progress.rangeMax, height);
  EXPECT_EQ(portable::progress.steps, height);
  RenderPicture(view, palette, RenderMode::antiAliased,
                {width, height, index.data(), pixels.data(), antiAlias.data()}, scratch);
  EXPECT_EQ(portable::progress.rangeMax, 3 * height);
  EXPECT_EQ(portable::progress.steps, 3 * height);
}

// ---- Abandoning ---------------------------------------------------------------

// The view is abandoned while its render runs: the routine makes the first
// half of the rows, the stop comes (as from the dialog closing or a signal),
// and the routine goes on to ask for the rest.
RenderScratch* abandonedScratch = nullptr;
std::atomic<bool> abandon{false};

void AbandoningRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                       double startIm, std::uint8_t* output) {
  const int half = height / 2;
  ColorRows(kCurvatureEstimation, {-0.74543, -0.11301}, 0, width, half, stepRe, stepIm, startRe,
            startIm, output, *abandonedScratch);
  abandon = true;
  double im = startIm;
  for (int row = 0; row < half; ++row) im += stepIm;
  ColorRows(kCurvatureEstimation, {-0.74543, -0.11301}, 0, width, height - half, stepRe, stepIm,
            startRe, im, output + static_cast<std::size_t>(half) * width, *abandonedScratch);
}

TEST_F(RenderThreadsTest, AnAbandonedRenderStopsAndTheViewRendersWholeAfterIt) {
  const Palette palette = testing_support::MarkedPalette();
  const FractalView view = {
      {-1.575, -1.1, 1.575, 1.1}, {-0.74543, -0.11301}, 0, kCurvatureEstimation};
  const int width = 301, height = 203;
  const std::size_t count = PixelCount(width, height);
  const Images whole = Render(view, RenderMode::antiAliased, width, height, 1, 0, palette);
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::vector<std::uint8_t> index(count, 0xA5), antiAlias(4 * count, 0x5A);
    std::vector<std::uint32_t> pixels(count, 0xDEADBEEF);
    const RenderTarget target = {width, height, index.data(), pixels.data(), antiAlias.data()};
    RenderScratch scratch;
    SetRenderThreads(scratch, threads);
    scratch.bandRows = 1;
    abandon = false;
    scratch.stop = &abandon;
    abandonedScratch = &scratch;
    // Stopped within the plain pass: the rows before the stop are made, none
    // after it, and neither the 2x pass nor the colours follow.
    EXPECT_FALSE(
        RenderPicture(view, palette, RenderMode::antiAliased, target, scratch, AbandoningRoutine));
    const std::ptrdiff_t made = static_cast<std::ptrdiff_t>(height / 2) * width;
    EXPECT_TRUE(std::equal(index.begin(), index.begin() + made, whole.index.begin()));
    EXPECT_EQ(std::count(index.begin() + made, index.end(), 0xA5),
              static_cast<std::ptrdiff_t>(count) - made);
    EXPECT_EQ(std::count(antiAlias.begin(), antiAlias.end(), 0x5A),
              static_cast<std::ptrdiff_t>(antiAlias.size()));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xDEADBEEFu),
              static_cast<std::ptrdiff_t>(count));
    // A stop that stands before a render: nothing of any mode is made.
    for (const RenderMode mode : kModes) {
      EXPECT_FALSE(RenderPicture(view, palette, mode, target, scratch));
    }
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xDEADBEEFu),
              static_cast<std::ptrdiff_t>(count));
    // Lifted, the same view renders whole, the one-thread picture.
    abandon = false;
    ASSERT_TRUE(RenderPicture(view, palette, RenderMode::antiAliased, target, scratch));
    scratch.stop = nullptr;
    EXPECT_TRUE(Images({index, antiAlias, pixels}) == whole);
  }
  abandonedScratch = nullptr;
}

}  // namespace

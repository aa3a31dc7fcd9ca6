// The Windows faces' render state and the named operations of the pipeline on
// it: the routines, RenderView in its three branches, RefreshPixels, cycling.
#include "explorer/module/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/escape.h"
#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/settings.h"
#include "platform/portable/portable.h"
#include "render/grey_maps.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::Grey;
using testing_support::Grid;
using testing_support::ParameterMap;
using testing_support::ReferenceEscapeCount;
using testing_support::ReferenceGreyMap;

// The operations under test work on global state, so it is reset both before and after each test.
// renderState only points to the fixture's palette, which must therefore outlive every render of
// the test.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    // Set after the reset, so that the reset cannot undo it.
    palette_ = testing_support::MarkedPalette();
    renderState.palette = &palette_;
  }
  void TearDown() override { testing_support::ResetModuleState(); }

  // Sets the window only; the picture changes with the next RenderView. The minimum may exceed the
  // maximum, which reverses the direction of the steps.
  void View(double reMin, double imMin, double reMax, double imMax) {
    saverSettings.viewWindow = {reMin, imMin, reMax, imMax};
  }

  Palette palette_;
};

// The index is three times the escape count plus the offset, cut to its low byte. With c = 0 the
// sample 3 is outside at once and counts 0, while the sample 0 never leaves and gives 252, so
// offset 4 brings it to 256, that is 0.
TEST_F(PipelineTest, EscapeTimeIndicesFollowTheOffsetModulo256) {
  struct Case {
    std::int32_t offset;
    double sample;  // the one sample point (re = sample, im = 0)
    std::uint8_t index;
  };
  const Case cases[] = {
      {0, 3.0, 0}, {-1, 3.0, 255},      {256, 3.0, 0},         {0, 0.0, 252},
      {4, 0.0, 0}, {INT32_MIN, 3.0, 0}, {INT32_MAX, 3.0, 255},
  };
  saverSettings.juliaConstant = {0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    saverSettings.cycleOffset = c.offset;
    // No case expects 7, so a routine that writes nothing fails.
    std::uint8_t out = 7;
    EscapeTimeRoutine(1, 1, 1.0, 1.0, c.sample, 0.0, &out);
    EXPECT_EQ(out, c.index);
  }
}

// Compares every index and pixel with a plain loop over the same grid, so a fault shows at its
// exact row and column.
TEST_F(PipelineTest, RenderMatchesThePlainIterationForAnyView) {
  saverSettings.juliaConstant = {-0.74543, -0.11301};
  saverSettings.cycleOffset = 17;
  struct ViewCase {
    double reMin, imMin, reMax, imMax;
    int width, height;
  };
  const ViewCase views[] = {
      {-1.575, -1.1, 1.575, 1.1, 37, 23},
      {1.5, 1.0, -1.5, -1.0, 19, 11},  // reversed: columns run right to left
      {-0.3, -0.2, 0.1, 0.4, 1, 1},
  };
  for (const ViewCase& v : views) {
    View(v.reMin, v.imMin, v.reMax, v.imMax);
    SetViewSize(v.width, v.height);
    RenderView();
    // The span is divided by the number of pixels, not by one less, so the last column lies one
    // step short of reMax. A reversed view gives a negative step: -3 / 19.
    const double stepRe = (v.reMax - v.reMin) / v.width;
    const double stepIm = (v.imMax - v.imMin) / v.height;
    double im = v.imMin;
    // The coordinates grow by repeated addition, with the rounding that brings. Computing start +
    // col * step instead could differ in the last bits and change a count near the boundary.
    for (int row = 0; row < v.height; ++row, im += stepIm) {
      double re = v.reMin;
      for (int col = 0; col < v.width; ++col, re += stepRe) {
        const std::size_t at = static_cast<std::size_t>(row) * v.width + col;
        // A count of 10 gives 47; the full count of 84 gives 269, which wraps to 13.
        const std::uint8_t expected =
            static_cast<std::uint8_t>(3 * ReferenceEscapeCount(re, im, -0.74543, -0.11301) + 17);
        ASSERT_EQ(renderState.indexImage[at], expected) << row << "," << col;
        ASSERT_EQ(renderState.pixelImage[at], palette_[expected]);
      }
    }
    EXPECT_EQ(portable::surface.pixels, renderState.pixelImage);
    EXPECT_EQ(portable::surface.width, v.width);
  }
}

// The range and the steps follow the height alone, and a view without pixels still makes one
// upload call.
TEST_F(PipelineTest, ProgressRangeAndStepsPerRow) {
  struct Case {
    int width, height;
    int rangeMax;  // -1: never set
    int steps;
  };
  const Case cases[] = {
      {3, 549, 549, 549},
      {0, 7, 7, 7},  // rows without pixels still step
      {-2, 5, 5, 5},
      {4, 0, 0, 0},  // no rows: nothing computed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // Clears the counts of the case before, so that each case is checked on its own calls.
    portable::ResetRecorders();
    SetViewSize(c.width, c.height);
    RenderView();
    EXPECT_EQ(portable::progress.resets, 1);
    EXPECT_EQ(portable::progress.rangeMax, c.rangeMax);
    EXPECT_EQ(portable::progress.steps, c.steps);
    EXPECT_EQ(portable::surface.uploads, 1);
  }
}

// A cycling step adds 1 to every index modulo 256 and to the offset, without iterating again.
TEST_F(PipelineTest, CyclingMovesIndicesAndPixelsAndWraps) {
  View(-1.5, -1, 1.5, 1);
  SetViewSize(16, 9);
  RenderView();
  const std::vector<std::uint8_t> rendered = renderState.indexImage;
  const std::vector<std::uint32_t> pixels = renderState.pixelImage;

  CycleForward();
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    ASSERT_EQ(renderState.indexImage[i], static_cast<std::uint8_t>(rendered[i] + 1));
    ASSERT_EQ(renderState.pixelImage[i], palette_[renderState.indexImage[i]]);
  }
  EXPECT_EQ(saverSettings.cycleOffset, 1);
  CycleBackward();
  CycleBackward();
  // One step forward and two back from 0.
  EXPECT_EQ(saverSettings.cycleOffset, -1);
  for (int i = 0; i < 256 + 1; ++i) CycleForward();
  // From -1, 257 steps lead to 256. The offset is not reduced modulo 256, but its low byte is 0
  // again, so indices and pixels must equal the first render.
  EXPECT_EQ(saverSettings.cycleOffset, 256);
  EXPECT_EQ(renderState.indexImage, rendered);
  EXPECT_EQ(renderState.pixelImage, pixels);
  EXPECT_EQ(portable::surface.pixels, pixels);

  // A fresh render continues from the cycling position.
  for (int i = 0; i < 5; ++i) CycleForward();
  const std::vector<std::uint8_t> cycled = renderState.indexImage;
  // The offset is now 261, and 261 modulo 256 is 5: rendering afresh must give the same indices as
  // five single steps.
  RenderView();
  EXPECT_EQ(renderState.indexImage, cycled);
}

// The wrap keeps the indices in step: the low byte of INT32_MAX is 255 and that of INT32_MIN is 0,
// one further modulo 256.
TEST_F(PipelineTest, CycleOffsetWrapsAtTheEndsOfItsRange) {
  SetViewSize(2, 2);
  saverSettings.cycleOffset = INT32_MAX;
  CycleForward();
  EXPECT_EQ(saverSettings.cycleOffset, INT32_MIN);
  CycleBackward();
  EXPECT_EQ(saverSettings.cycleOffset, INT32_MAX);
}

TEST_F(PipelineTest, RefreshCopiesWholeEntriesAndEmptyViewsUploadNothing) {
  SetViewSize(3, 1);
  // Set by hand, one index for each pixel of the 3 x 1 view, so the expected palette entries are
  // known without a render.
  renderState.indexImage = {0, 1, 255};
  RefreshPixels();
  EXPECT_EQ(renderState.pixelImage[2], palette_[255]);
  EXPECT_EQ(renderState.pixelImage[2] >> 24, 0u);  // marker byte of entry 255 is 0
  EXPECT_EQ(renderState.pixelImage[0] >> 24, 255u);
  SetViewSize(0, 0);
  RenderView();
  CycleForward();
  EXPECT_TRUE(portable::surface.pixels.empty());
  // A view with pixels again, so that the release has memory to give up.
  SetViewSize(64, 64);
  ReleaseView();  // a released view holds no memory any more
  // Capacity rather than size, since a vector that is merely cleared keeps its memory.
  EXPECT_EQ(renderState.indexImage.capacity(), 0u);
  EXPECT_EQ(renderState.pixelImage.capacity(), 0u);
}

// ---- The render pass while swapped and on the anti-aliasing request --------

class PreviewRenderTest : public ::testing::Test {
 protected:
  void TearDown() override { testing_support::ResetModuleState(); }
  void SetUp() override {
    testing_support::ResetModuleState();
    palette_ = testing_support::MarkedPalette();  // a marker in every entry's fourth byte
    renderState.palette = &palette_;
    saverSettings.juliaConstant = {-0.74543, -0.11301};
    // An offset other than 0 makes a render that ignores it visible in the indices.
    saverSettings.cycleOffset = 17;
  }

  // A plain render of the current view, as the dialog's set-up makes one.
  static std::vector<std::uint8_t> PlainIndices() {
    RenderView();
    // Returns a copy, which later renders cannot change.
    return renderState.indexImage;
  }
  // Makes the request for a single render and withdraws it, so later renders in the test are
  // plain. It takes effect only if AllocateAntiAliasBuffer was called for the view.
  static void RenderAntiAliased() {
    configDialogState.antiAliasRequested = true;
    RenderView();
    configDialogState.antiAliasRequested = false;
  }

  // Tests change these entries in place; the next render sees them through renderState's pointer.
  Palette palette_;
};

TEST_F(PreviewRenderTest, SwappedRenderDrawsTheParameterPlaneOverTheViewWindow) {
  saverSettings.viewWindow = {-2.0, -1.0, 0.5, 1.0};
  SetViewSize(37, 23);
  AllocateAntiAliasBuffer();
  // Taken before the swap: the indices of the Julia picture, which the swapped renders must leave
  // alone.
  const std::vector<std::uint8_t> indices = PlainIndices();
  const Grid grid = {2.5 / 37, 2.0 / 23, -2.0, -1.0, 37, 23};
  // The anti-aliasing request has no effect while swapped.
  for (const bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias);
    portable::ResetRecorders();
    // Stays on after the loop, so the cycling step below also runs while swapped.
    configDialogState.swapped = true;
    configDialogState.antiAliasRequested = antiAlias;
    RenderView();
    EXPECT_EQ(renderState.indexImage, indices);
    EXPECT_EQ(renderState.pixelImage, ReferenceGreyMap(grid, nullptr));
    EXPECT_EQ(portable::surface.uploads, 1);
    EXPECT_EQ(portable::surface.pixels, renderState.pixelImage);
    EXPECT_EQ(portable::smallMapSurface.uploads, 0);
    EXPECT_EQ(portable::progress.resets, 1);
    // The swapped pass resets the progress display but neither sets a range nor steps.
    EXPECT_EQ(portable::progress.rangeSets, 0);
    EXPECT_EQ(portable::progress.steps, 0);
  }
  // A cycling step re-colours from the untouched index image.
  CycleForward();
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // The cast wraps index 255 to entry 0.
    ASSERT_EQ(renderState.pixelImage[i], palette_[static_cast<std::uint8_t>(indices[i] + 1)]);
  }
}

// One plain pass over the rows and one over the 2x grid's double rows make three times the height:
// 17 + 34 = 51. A width of 0 changes nothing, so 0 x 4 still steps 12 times.
TEST_F(PreviewRenderTest, AntiAliasedRenderStepsThreeTimesTheRowsAndKeepsThePlainIndices) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{31, 17}, Case{3, 549}, Case{0, 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    SetViewSize(c.width, c.height);
    AllocateAntiAliasBuffer();
    const std::vector<std::uint8_t> plain = PlainIndices();
    // Drops the calls of the plain render above, which would otherwise add to the counts.
    portable::ResetRecorders();
    RenderAntiAliased();
    EXPECT_EQ(portable::progress.resets, 1);
    EXPECT_EQ(portable::progress.rangeSets, 1);
    EXPECT_EQ(portable::progress.rangeMax, 3 * c.height);
    EXPECT_EQ(portable::progress.steps, 3 * c.height);
    EXPECT_EQ(renderState.indexImage, plain);
    EXPECT_EQ(portable::surface.uploads, 1);
    EXPECT_EQ(portable::surface.pixels, renderState.pixelImage);
    // Averaged pixels are built from three channels only, so the palette's marker bytes must not
    // come through.
    for (const std::uint32_t pixel : renderState.pixelImage) ASSERT_EQ(pixel >> 24, 0u);
  }
}

TEST_F(PreviewRenderTest, AntiAliasedPixelsAverageTheFourCornerSamplesOfEachPixel) {
  const ViewWindow v = {-1.3, -0.9, 1.1, 0.7};
  saverSettings.viewWindow = v;
  const int width = 41, height = 27;
  SetViewSize(width, height);
  AllocateAntiAliasBuffer();
  RenderAntiAliased();

  // The 2x grid by the plain loop: half steps from the same corner.
  const double halfRe = (v.reMax - v.reMin) / width * 0.5;
  const double halfIm = (v.imMax - v.imMin) / height * 0.5;
  std::vector<std::uint8_t> fine;
  double im = v.imMin;
  // Adds up half steps as the render does, for the same rounding at every sample.
  for (int row = 0; row < 2 * height; ++row, im += halfIm) {
    double re = v.reMin;
    for (int col = 0; col < 2 * width; ++col, re += halfRe) {
      fine.push_back(
          static_cast<std::uint8_t>(3 * ReferenceEscapeCount(re, im, -0.74543, -0.11301) + 17));
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A fine row holds 2 * width samples and pixel row y starts at fine row 2y. For pixel 1,1 at
      // width 41, lower is 2 * 82 + 2 = 166 and upper is 248.
      const std::size_t lower = static_cast<std::size_t>(2 * y) * 2 * width + 2 * x;
      const std::size_t upper = lower + 2 * width;
      // The samples become colours before they are averaged; the mean of two indices could name an
      // unrelated palette entry.
      const std::uint32_t s[4] = {palette_[fine[lower]], palette_[fine[lower + 1]],
                                  palette_[fine[upper]], palette_[fine[upper + 1]]};
      std::uint32_t expected = 0;
      for (const int shift : {0, 8, 16}) {
        unsigned sum = 0;
        for (const std::uint32_t sample : s) sum += sample >> shift & 0xFF;
        // Four samples sum to at most 1020, so the quotient fits in 8 bits and cannot reach the
        // next channel.
        expected |= (sum / 4) << shift;
      }
      ASSERT_EQ(renderState.pixelImage[static_cast<std::size_t>(y) * width + x], expected)
          << x << "," << y;
    }
  }
}

// Writes each pixel's own position as its index and records how it was called.
struct RoutineCall {
  int width, height;
  double stepRe, stepIm, startRe, startIm;
};
// Global because the routine is a plain function with no object to record into; a test must clear
// it before use.
std::vector<RoutineCall> routineCalls;
void PositionRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                     double startIm, std::uint8_t* output) {
  // Recorded before the early return, so a call without rows is listed too.
  routineCalls.push_back({width, height, stepRe, stepIm, startRe, startIm});
  if (height <= 0) return;
  // The position runs on from row to row, so the output is packed without gaps; beyond 255 the
  // stored index wraps.
  for (int at = 0, row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col, ++at) output[at] = static_cast<std::uint8_t>(at);
    // One step for each row, as the progress tests expect of the usual routine.
    platform::ProgressStep();
  }
}

TEST_F(PreviewRenderTest, AveragingIsPerChannelAndRoundsDown) {
  // A 2 x 1 view: its 4 x 2 buffer holds 0 1 2 3 (row 0) and 4 5 6 7 (row 1),
  // so pixel 0 averages entries 0, 1, 4, 5 and pixel 1 entries 2, 3, 6, 7.
  saverSettings.viewWindow = {-1.0, -0.5, 1.0, 0.5};
  SetViewSize(2, 1);
  AllocateAntiAliasBuffer();
  renderState.routine = PositionRoutine;
  routineCalls.clear();
  // Zeroes all other entries, so a sample taken from beyond the eight positions would darken the
  // result.
  palette_ = {};
  palette_[0] = palette_[1] = palette_[4] = 0xFFFFFFFFu;
  palette_[5] = 0xFFFEFDFCu;  // red 254, green 253, blue 252
  palette_[2] = palette_[3] = palette_[6] = 0x80FFFFFFu;
  palette_[7] = 0x00FF0003u;  // red 255, green 0, blue 3
  RenderAntiAliased();
  // 255 + 255 + 255 + 254 = 1019, shifted right by 2: 254, not 255.
  EXPECT_EQ(renderState.pixelImage[0], 0x00FEFEFEu);
  // red 1020 >> 2 = 255, green 765 >> 2 = 191, blue 768 >> 2 = 192: no channel spills.
  EXPECT_EQ(renderState.pixelImage[1], 0x00FFBFC0u);
  // The plain pass runs first and the fine pass second, which fixes the two indices used below.
  ASSERT_EQ(routineCalls.size(), 2u);
  const RoutineCall& plain = routineCalls[0];
  EXPECT_EQ(plain.width, 2);
  EXPECT_EQ(plain.height, 1);
  EXPECT_EQ(plain.stepRe, 1.0);
  EXPECT_EQ(plain.stepIm, 1.0);
  const RoutineCall& fine = routineCalls[1];
  EXPECT_EQ(fine.width, 4);
  EXPECT_EQ(fine.height, 2);
  // Twice the pixels over the same window halve the step. These values are exact in binary, so
  // plain equality holds.
  EXPECT_EQ(fine.stepRe, 0.5);
  EXPECT_EQ(fine.stepIm, 0.5);
  // The fine grid starts at the very corner of the view, not half a sample inside it.
  EXPECT_EQ(fine.startRe, -1.0);
  EXPECT_EQ(fine.startIm, -0.5);
  // These come from the plain 2 x 1 pass; the fine pass must not write over them.
  EXPECT_EQ(renderState.indexImage, (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(PreviewRenderTest, OneColourPaletteGivesThePlainPicture) {
  // Four equal samples average to themselves. The top byte is 0 because an averaged pixel has
  // none, while a plain one copies the entry whole.
  palette_.fill(0x00123456u);
  SetViewSize(23, 19);
  AllocateAntiAliasBuffer();
  RenderView();
  const std::vector<std::uint32_t> plain = renderState.pixelImage;
  RenderAntiAliased();
  EXPECT_EQ(renderState.pixelImage, plain);
}

TEST_F(PreviewRenderTest, CyclingAfterTheAntiAliasedPictureShowsThePlainOneShifted) {
  SetViewSize(29, 21);
  AllocateAntiAliasBuffer();
  RenderView();
  CycleForward();
  const std::vector<std::uint32_t> plainCycled = renderState.pixelImage;
  // The cycling step moved the offset to 18; putting it back lets the second picture start from
  // the same indices as the first.
  saverSettings.cycleOffset = 17;

  RenderAntiAliased();
  const std::vector<std::uint32_t> smooth = renderState.pixelImage;
  // Cycling colours from the plain index image, so the smooth picture is replaced rather than
  // shifted.
  CycleForward();
  EXPECT_NE(smooth, plainCycled);
  EXPECT_EQ(renderState.pixelImage, plainCycled);
  EXPECT_EQ(portable::surface.pixels, plainCycled);
  EXPECT_EQ(saverSettings.cycleOffset, 18);
}

TEST_F(PreviewRenderTest, WithoutAnAntiAliasBufferTheRequestGivesThePlainPicture) {
  SetViewSize(13, 11);  // the saver and the tool make no 2x buffer
  RenderView();
  const std::vector<std::uint32_t> plain = renderState.pixelImage;
  // No AllocateAntiAliasBuffer call came before, so the request must fall back to the plain
  // picture.
  RenderAntiAliased();
  EXPECT_EQ(renderState.pixelImage, plain);
  EXPECT_EQ(portable::surface.pixels, plain);
}

TEST_F(PreviewRenderTest, ReleaseViewFreesEveryBuffer) {
  SetViewSize(64, 48);
  AllocateAntiAliasBuffer();
  // Two by two samples for each pixel, one byte each: 12288.
  EXPECT_EQ(renderState.antiAliasBuffer.size(), 4u * 64 * 48);
  RenderAntiAliased();
  // Makes sure the scratch memory was really in use; otherwise its zero capacity after the release
  // would prove nothing.
  ASSERT_GT(renderState.scratch.rowRe.capacity(), 0u);
  ReleaseView();
  EXPECT_EQ(renderState.width, 0);
  EXPECT_EQ(renderState.height, 0);
  EXPECT_EQ(renderState.indexImage.capacity(), 0u);
  EXPECT_EQ(renderState.pixelImage.capacity(), 0u);
  EXPECT_EQ(renderState.antiAliasBuffer.capacity(), 0u);
  EXPECT_EQ(renderState.scratch.rowRe.capacity(), 0u);
  // A released view renders nothing and still stands.
  portable::ResetRecorders();
  // Asks for anti-aliasing after its buffer is gone, with the view at 0 x 0.
  RenderAntiAliased();
  EXPECT_TRUE(portable::surface.pixels.empty());
}

}  // namespace

#include "windows/module/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/portable/portable.h"
#include "base/escape.h"
#include "windows/module/settings.h"
#include "tests/unit/support/test_support.h"

namespace {

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    palette_ = testing_support::MarkedPalette();
    renderState.palette = &palette_;
  }
  void TearDown() override { testing_support::ResetModuleState(); }

  void View(double reMin, double imMin, double reMax, double imMax) {
    saverSettings.viewWindow = {reMin, imMin, reMax, imMax};
  }

  Palette palette_;
};

using testing_support::ReferenceEscapeCount;

TEST(EscapeIterationTest, CountsAndExitPoints) {
  struct Case {
    double x, y, cRe, cIm;
    int count;
  };
  const Case cases[] = {
      {2.0000001, 0, 0, 0, 0},  // outside at once
      {2, 0, 0, 0, 1},          // exactly on the circle is inside: z1 = 4 escapes
      {2, 0, -2, 0, 84},        // z stays at 2, on the circle, for ever
      {0, 0, 0, 0, 84},         // never leaves
      {1, 0, 0, 0, 84},
      {std::nan(""), 0, 0, 0, 84},  // NaN sums compare false and run to the limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(EscapeIterate(c.x, c.y, c.cRe, c.cIm).count, ReferenceEscapeCount(c.x, c.y, c.cRe, c.cIm));
    EXPECT_EQ(EscapeIterate(c.x, c.y, c.cRe, c.cIm).count, c.count);
  }
  const EscapeResult onCircle = EscapeIterate(2, 0, 0, 0);
  EXPECT_EQ(onCircle.x, 4.0);  // the exit point is the escaping iterate
  // z84 is computed but not tested: 0.5 under c = 0 shrinks to 0.5^(2^84) = 0.
  const EscapeResult shrinking = EscapeIterate(0.5, 0, 0, 0);
  EXPECT_EQ(shrinking.count, 84);
  EXPECT_EQ(shrinking.x, 0.0);
}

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
    std::uint8_t out = 7;
    EscapeTimeRoutine(1, 1, 1.0, 1.0, c.sample, 0.0, &out);
    EXPECT_EQ(out, c.index);
  }
}

TEST_F(PipelineTest, SamplesSitOnPixelCornersByRepeatedAddition) {
  std::vector<std::pair<double, double>> points;
  const double stepIm = 0.1;
  std::vector<double> scratch;
  ForEachSample(4, 3, 1.0, stepIm, -2.0, -0.15, scratch, [&](double re, double im, std::size_t at) {
    EXPECT_EQ(at, points.size());
    points.emplace_back(re, im);
  });
  ASSERT_EQ(points.size(), 12u);
  EXPECT_EQ(points[0], std::make_pair(-2.0, -0.15));
  EXPECT_EQ(points[3].first, 1.0);                          // -2 -1 0 1: never reMax
  EXPECT_EQ(points[4].first, -2.0);                         // each row restarts at startRe
  EXPECT_EQ(points[11].second, (-0.15 + stepIm) + stepIm);  // added, not multiplied
}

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
    const double stepRe = (v.reMax - v.reMin) / v.width;
    const double stepIm = (v.imMax - v.imMin) / v.height;
    double im = v.imMin;
    for (int row = 0; row < v.height; ++row, im += stepIm) {
      double re = v.reMin;
      for (int col = 0; col < v.width; ++col, re += stepRe) {
        const std::size_t at = static_cast<std::size_t>(row) * v.width + col;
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
      {4, 0, 0, 0},                      // no rows: nothing computed
      {1, 70000, 70000 - 65536, 70000},  // a 16-bit control keeps the maximum modulo 65536
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    portable::ResetRecorders();
    SetViewSize(c.width, c.height);
    RenderView();
    EXPECT_EQ(portable::progress.resets, 1);
    EXPECT_EQ(portable::progress.rangeMax, c.rangeMax);
    EXPECT_EQ(portable::progress.steps, c.steps);
    EXPECT_EQ(portable::surface.uploads, 1);
    EXPECT_TRUE(renderState.indexImage.size() == 0 || c.width > 0);
  }
}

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
  EXPECT_EQ(saverSettings.cycleOffset, -1);
  for (int i = 0; i < 256 + 1; ++i) CycleForward();
  EXPECT_EQ(saverSettings.cycleOffset, 256);
  EXPECT_EQ(renderState.indexImage, rendered);
  EXPECT_EQ(renderState.pixelImage, pixels);
  EXPECT_EQ(portable::surface.pixels, pixels);

  // A fresh render continues from the cycling position.
  for (int i = 0; i < 5; ++i) CycleForward();
  const std::vector<std::uint8_t> cycled = renderState.indexImage;
  RenderView();
  EXPECT_EQ(renderState.indexImage, cycled);
}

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
  renderState.indexImage = {0, 1, 255};
  RefreshPixels();
  EXPECT_EQ(renderState.pixelImage[2], palette_[255]);
  EXPECT_EQ(renderState.pixelImage[2] >> 24, 0u);  // marker byte of entry 255 is 0
  EXPECT_EQ(renderState.pixelImage[0] >> 24, 255u);
  SetViewSize(0, 0);
  RenderView();
  CycleForward();
  EXPECT_TRUE(portable::surface.pixels.empty());
  SetViewSize(64, 64);
  ReleaseView();  // a released view holds no memory any more
  EXPECT_EQ(renderState.indexImage.capacity(), 0u);
  EXPECT_EQ(renderState.pixelImage.capacity(), 0u);
}

TEST(SelectColoringRoutineTest, IndicesOutside0To6SelectEscapeTime) {
  for (const int index : {0, 7, -1, 1000, INT32_MIN}) {
    SelectColoringRoutine(index);
    EXPECT_EQ(renderState.routine, &EscapeTimeRoutine) << index;
  }
}

}  // namespace

// The render layer's explicit forms: what a face that owns its buffers gets.
#include "render/image_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "kernels/kernel_choice.h"
#include "platform/portable/portable.h"
#include "tests/unit/support/test_support.h"

namespace {

// A 4 by 3 grid calls the lambda 12 times, row by row, and `at` must equal the number of points
// already stored, so it runs on from 0 to 11 without restarting at a new row.
TEST(ImagePipelineTest, SamplesSitOnPixelCornersByRepeatedAddition) {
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
  // Compared bit for bit: adding 0.1 twice rounds after each addition, so `-0.15 + 2 * stepIm`
  // need not give the same double.
  EXPECT_EQ(points[11].second, (-0.15 + stepIm) + stepIm);  // added, not multiplied
}

// The explicit forms give exactly what the Windows faces' named operations give.
class ExplicitFormTest : public ::testing::Test {
 protected:
  // The same view goes in twice: `view_` feeds RenderPicture, while `renderState` and
  // `saverSettings` feed RenderView. A field set on one side only would make the two pictures
  // differ for no fault of the renderer.
  void SetUp() override {
    testing_support::ResetModuleState();
    palette_ = testing_support::MarkedPalette();
    // Only the address is stored, so `palette_` has to outlive every render that goes through
    // `renderState`.
    renderState.palette = &palette_;
    view_ = {{-1.6, -0.9, 1.4, 1.1}, {-0.74543, -0.11301}, 77, kEscapeTime};
    saverSettings.viewWindow = view_.window;
    saverSettings.juliaConstant = view_.c;
    saverSettings.cycleOffset = view_.cycleOffset;
  }
  void TearDown() override { testing_support::ResetModuleState(); }

  // Owns the buffers that a RenderTarget merely points into. Each call of Target refills the
  // vectors with zeros and may move them, so a target from an earlier call must not be used again.
  struct Pictures {
    std::vector<std::uint8_t> index, antiAlias;
    std::vector<std::uint32_t> pixels;
    RenderScratch scratch;
    RenderTarget Target(int width, int height, bool withAntiAlias) {
      index.assign(PixelCount(width, height), 0);
      pixels.assign(PixelCount(width, height), 0);
      // Four anti-alias entries per pixel: 23 by 17 is 391 pixels and 1564 entries. Without
      // anti-aliasing the vector is empty and the target carries a null pointer.
      antiAlias.assign(withAntiAlias ? 4 * PixelCount(width, height) : 0, 0);
      return {width, height, index.data(), pixels.data(),
              withAntiAlias ? antiAlias.data() : nullptr};
    }
  };

  Palette palette_;
  FractalView view_;
};

TEST_F(ExplicitFormTest, EveryModeAndAlgorithmMatchesRenderView) {
  const int width = 23, height = 17;
  struct Mode {
    RenderMode mode;
    bool swapped, antiAlias;
  };
  for (const Mode m :
       {Mode{RenderMode::plain, false, false}, Mode{RenderMode::antiAliased, false, true},
        Mode{RenderMode::parameterPlane, true, false}}) {
    for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(m.mode) << " / " << algorithm);
      SelectColoringRoutine(algorithm);
      SetViewSize(width, height);
      if (m.antiAlias) AllocateAntiAliasBuffer();
      // RenderView takes its mode from these two flags, where RenderPicture is handed `m.mode`;
      // the table above pairs them. They are cleared after the render so that no mode leaks into
      // the next pass.
      configDialogState.swapped = m.swapped;
      configDialogState.antiAliasRequested = m.antiAlias;
      RenderView();
      configDialogState = {};

      Pictures own;
      FractalView view = view_;
      view.algorithm = algorithm;
      // Has to come after RenderView and before RenderPicture, so that the upload count below
      // covers the explicit form alone.
      portable::ResetRecorders();
      RenderPicture(view, palette_, m.mode, own.Target(width, height, m.antiAlias), own.scratch);
      EXPECT_EQ(own.pixels, renderState.pixelImage);
      // For the parameter plane only the pixels have to agree; the index buffers are not compared.
      if (m.mode != RenderMode::parameterPlane) {
        EXPECT_EQ(own.index, renderState.indexImage);
      }
      EXPECT_EQ(portable::surface.uploads, 0);  // the explicit form uploads nothing
    }
  }
}

TEST_F(ExplicitFormTest, AlgorithmsOutsideTheTableDrawEscapeTime) {
  Pictures escapeTime, outside;
  view_.algorithm = kEscapeTime;
  RenderPicture(view_, palette_, RenderMode::plain, escapeTime.Target(9, 7, false),
                escapeTime.scratch);
  // Covers both sides of the table, so a check for too large a number alone would not do. Target
  // zeroes the buffers on each pass, so a match cannot be left over from the pass before.
  for (const int algorithm : {-1, 7, 1000}) {
    view_.algorithm = algorithm;
    RenderPicture(view_, palette_, RenderMode::plain, outside.Target(9, 7, false), outside.scratch);
    EXPECT_EQ(outside.index, escapeTime.index) << algorithm;
  }
}

// Target gets `false` here, so the anti-aliased mode meets a null buffer and must fall back in
// both pixels and indices.
TEST_F(ExplicitFormTest, AnAntiAliasedRequestWithoutItsBufferGivesThePlainPicture) {
  Pictures plain, requested;
  RenderPicture(view_, palette_, RenderMode::plain, plain.Target(12, 8, false), plain.scratch);
  RenderPicture(view_, palette_, RenderMode::antiAliased, requested.Target(12, 8, false),
                requested.scratch);
  EXPECT_EQ(requested.pixels, plain.pixels);
  EXPECT_EQ(requested.index, plain.index);
}

TEST_F(ExplicitFormTest, OneCyclingPassOfKStepsIsKSingleSteps) {
  Pictures once, stepped;
  RenderPicture(view_, palette_, RenderMode::plain, once.Target(31, 5, false), once.scratch);
  RenderPicture(view_, palette_, RenderMode::plain, stepped.Target(31, 5, false), stepped.scratch);
  std::vector<std::uint32_t> surface(once.pixels.size(), 0);
  // The buffers are not reset between passes, so the shifts add up: after 1, -1, 5, -200 and 255
  // the net shift is 1, 0, 5, -195 and 60.
  for (const int k : {1, -1, 5, -200, 255}) {
    SCOPED_TRACE(k);
    CyclePixels(once.index.data(), once.pixels.data(), once.index.size(), k, palette_,
                surface.data());
    // For k = -200 this makes 200 calls with a step of -1. They pass no surface, so both the null
    // and the non-null form of the last argument are exercised.
    for (int i = 0; i < (k < 0 ? -k : k); ++i) {
      CyclePixels(stepped.index.data(), stepped.pixels.data(), stepped.index.size(), k < 0 ? -1 : 1,
                  palette_, nullptr);
    }
    EXPECT_EQ(once.index, stepped.index);
    EXPECT_EQ(once.pixels, stepped.pixels);
    EXPECT_EQ(surface, once.pixels);  // the surface got the same pixels in the same pass
  }
}

}  // namespace

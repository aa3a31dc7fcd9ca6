#include "render/grey_maps.h"
#include "windows/dialog/small_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "windows/dialog/config_dialog_state.h"
#include "windows/dialog/view_geometry.h"
#include "platform/platform.h"
#include "platform/portable/portable.h"
#include "windows/module/render_state.h"
#include "windows/module/settings.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::ReferenceEscapeCount;

std::uint32_t Grey(int n) { return static_cast<std::uint32_t>(255 - 3 * n) * 0x010101u; }

struct Grid {
  double stepRe, stepIm, startRe, startIm;
  int width, height;
};

// A grey map by the plain per-pixel loop: the parameter plane (c = p) when
// julia is null, else the Julia set of *julia.
std::vector<std::uint32_t> ReferenceGreyMap(const Grid& g, const JuliaConstant* julia) {
  std::vector<std::uint32_t> pixels;
  double im = g.startIm;
  for (int row = 0; row < g.height; ++row, im += g.stepIm) {
    double re = g.startRe;
    for (int col = 0; col < g.width; ++col, re += g.stepRe) {
      pixels.push_back(Grey(julia ? ReferenceEscapeCount(re, im, julia->re, julia->im)
                                  : ReferenceEscapeCount(re, im, re, im)));
    }
  }
  return pixels;
}

std::vector<std::uint32_t> ParameterMap(const Grid& g) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(g.width) * g.height);
  std::vector<double> scratch;
  RenderParameterMap(g.stepRe, g.stepIm, g.startRe, g.startIm, g.height, g.width, pixels.data(),
                     scratch);
  return pixels;
}

// The SmallMap windows as the dialog steps them: the reciprocal of the size times the span.
const Grid kNormalSmallMap = {(1.0 / 257) * 2.5, (1.0 / 213) * 2.0, -2.0, -1.0, 257, 213};
const Grid kSwappedSmallMap = {(1.0 / 257) * 3.15, (1.0 / 213) * 2.2, -1.575, -1.1, 257, 213};

class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
  void TearDown() override { testing_support::ResetModuleState(); }

  // The SmallMap as the dialog's set-up makes it.
  static void MakeSmallMap() {
    ConfigDialogState& d = configDialogState;
    d.smallMapRect = kSmallMapRect;
    d.smallMapWidth = kSmallMapWidth;
    d.smallMapHeight = kSmallMapHeight;
    d.smallMapPixels.assign(static_cast<std::size_t>(kSmallMapWidth) * kSmallMapHeight + 12, 0);
  }
  static std::vector<std::uint32_t> SmallMapPixels() {
    const std::vector<std::uint32_t>& all = configDialogState.smallMapPixels;
    return {all.begin(), all.begin() + kSmallMapWidth * kSmallMapHeight};
  }
};

TEST_F(PreviewTest, ParameterMapMatchesThePlainIteration) {
  const Grid grids[] = {
      {2.7 / 37, 2.5 / 23, -2.1, -1.3, 37, 23},
      {-2.5 / 19, -2.0 / 11, 0.5, 1.0, 19, 11},  // reversed: right to left, top to bottom
      {0.002, 0.0015, -0.76, 0.08, 29, 31},      // close to the boundary: counts in 3..84
  };
  for (const Grid& g : grids) {
    SCOPED_TRACE(testing::Message() << g.startRe << "," << g.startIm);
    EXPECT_EQ(ParameterMap(g), ReferenceGreyMap(g, nullptr));
  }
}

TEST_F(PreviewTest, ParameterMapStartsTheOrbitAtThePoint) {
  struct Case {
    double re, im;
    std::uint32_t pixel;
  };
  const Case cases[] = {
      {2.5, 0.0, 0x00FFFFFF},  // |p| > 2: no step (an orbit from 0 would take one)
      {0.0, -2.0000001, 0x00FFFFFF},
      {1.5, 1.5, 0x00FFFFFF},
      {0.0, 0.0, 0x00030303},                  // never leaves
      {-2.0, 0.0, 0x00030303},                 // on the circle, and stays at 2
      {-2.0000000000000004, 0.0, 0x00FFFFFF},  // one bit further out
      {2.0, 0.0, 0x00FCFCFC},                  // on the circle: iterated once, then 6 escapes
      {0.25, 0.0, 0x00030303},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterMap({1.0, 1.0, c.re, c.im, 1, 1})[0], c.pixel) << c.re << "," << c.im;
  }
  // Nothing is written for an empty map.
  std::vector<std::uint32_t> pixels = {7u, 7u};
  std::vector<double> scratch;
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, 1, 0, pixels.data(), scratch);
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, 0, 2, pixels.data(), scratch);
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, -1, 2, pixels.data(), scratch);
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{7u, 7u}));
}

TEST_F(PreviewTest, NormalSmallMapIsTheParameterPlaneFromMinus2Minus1) {
  MakeSmallMap();
  RenderSmallMap();
  const std::vector<std::uint32_t> map = SmallMapPixels();
  EXPECT_EQ(map, ReferenceGreyMap(kNormalSmallMap, nullptr));
  EXPECT_EQ(map, ParameterMap(kNormalSmallMap));

  // The right column lies one step short of 0.5: a map whose last column
  // reached 0.5 would look different.
  double lastRe = -2.0;
  for (int col = 1; col < 257; ++col) lastRe += kNormalSmallMap.stepRe;
  EXPECT_LT(lastRe, 0.5);
  EXPECT_NEAR(0.5 - lastRe, 2.5 / 257, 1e-12);
  Grid reaching = kNormalSmallMap;
  reaching.stepRe = 2.5 / 256;
  reaching.stepIm = 2.0 / 212;
  EXPECT_NE(map, ParameterMap(reaching));
  Grid centred = kNormalSmallMap;  // samples at the pixels' centres instead of their corners
  centred.startRe += centred.stepRe / 2;
  centred.startIm += centred.stepIm / 2;
  EXPECT_NE(map, ParameterMap(centred));

  // Only the small map's surface receives it; the pixels beyond the map stay as made.
  EXPECT_EQ(portable::smallMapSurface.uploads, 1);
  EXPECT_EQ(portable::smallMapSurface.width, 257);
  EXPECT_EQ(portable::smallMapSurface.height, 213);
  EXPECT_EQ(portable::smallMapSurface.pixels, map);
  EXPECT_EQ(portable::surface.uploads, 0);
  EXPECT_EQ(configDialogState.smallMapPixels.back(), 0u);
  EXPECT_EQ(portable::progress.steps + portable::progress.resets + portable::progress.rangeSets, 0);
}

TEST_F(PreviewTest, SwappedSmallMapIsTheJuliaSetOfCOverTheHomeWindow) {
  MakeSmallMap();
  configDialogState.swapped = true;
  for (const JuliaConstant c : {JuliaConstant{-0.74543, -0.11301}, JuliaConstant{0.0, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.re << "," << c.im);
    portable::ResetRecorders();
    saverSettings.juliaConstant = c;
    RenderSmallMap();
    const std::vector<std::uint32_t> map = SmallMapPixels();
    EXPECT_EQ(map, ReferenceGreyMap(kSwappedSmallMap, &c));
    EXPECT_NE(map, ReferenceGreyMap(kNormalSmallMap, nullptr));
    EXPECT_EQ(portable::smallMapSurface.uploads, 1);
    EXPECT_EQ(portable::smallMapSurface.pixels, map);
    EXPECT_EQ(portable::surface.uploads, 0);
  }
}

TEST_F(PreviewTest, NoSmallMapMeansNothingRenderedOrUploaded) {
  for (const bool swapped : {false, true}) {
    configDialogState = {};
    configDialogState.swapped = swapped;
    RenderSmallMap();  // before set-up, or after it failed
    configDialogState.smallMapWidth = kSmallMapWidth;
    configDialogState.smallMapHeight = kSmallMapHeight;
    RenderSmallMap();  // sized but without its pixels
    configDialogState.smallMapPixels.assign(100, 0);
    RenderSmallMap();  // pixels too few for its size
    RenderJuliaMap(0.01, 0.01, -1.0, -1.0);
    EXPECT_EQ(configDialogState.smallMapPixels, std::vector<std::uint32_t>(100, 0));
    EXPECT_EQ(portable::smallMapSurface.uploads, 0);
    EXPECT_EQ(portable::surface.uploads, 0);
  }
}

TEST_F(PreviewTest, LargeViewToComplexMapsTheCornersToTheWindow) {
  const ViewWindow windows[] = {
      {-1.575, -1.1, 1.575, 1.1},
      {-2.0, -1.0, 0.5, 1.0},
      {-0.7453, 0.1128, -0.7451, 0.1131},
      {1.0, 2.0, -3.0, -5.0},  // reversed
  };
  configDialogState.largeViewWidth = 746;
  configDialogState.largeViewHeight = 549;
  for (const ViewWindow& v : windows) {
    SCOPED_TRACE(testing::Message() << v.reMin << "," << v.imMin);
    saverSettings.viewWindow = v;
    double re = 0, im = 0;
    LargeViewToComplex(0, 0, re, im);  // the top left corner
    EXPECT_EQ(re, v.reMin);
    EXPECT_EQ(im, v.imMax);
    LargeViewToComplex(746, 549, re, im);  // one past the bottom right pixel
    EXPECT_DOUBLE_EQ(re, v.reMax);
    EXPECT_DOUBLE_EQ(im, v.imMin);
    LargeViewToComplex(373, 300, re, im);  // difference x offset, / size, + base
    EXPECT_EQ(re, v.reMin + (v.reMax - v.reMin) * 373 / 746);
    EXPECT_EQ(im, v.imMax + (v.imMin - v.imMax) * 300 / 549);
  }
}

// ---- The render pass while swapped and on the anti-aliasing request --------

class PreviewRenderTest : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    palette_ = testing_support::MarkedPalette();  // a marker in every entry's fourth byte
    renderState.palette = &palette_;
    saverSettings.juliaConstant = {-0.74543, -0.11301};
    saverSettings.cycleOffset = 17;
  }

  // A plain render of the current view, as the dialog's set-up makes one.
  static std::vector<std::uint8_t> PlainIndices() {
    RenderView();
    return renderState.indexImage;
  }
  static void RenderAntiAliased() {
    configDialogState.antiAliasRequested = true;
    RenderView();
    configDialogState.antiAliasRequested = false;
  }

  Palette palette_;
};

TEST_F(PreviewRenderTest, SwappedRenderDrawsTheParameterPlaneOverTheViewWindow) {
  saverSettings.viewWindow = {-2.0, -1.0, 0.5, 1.0};
  SetViewSize(37, 23);
  AllocateAntiAliasBuffer();
  const std::vector<std::uint8_t> indices = PlainIndices();
  const Grid grid = {2.5 / 37, 2.0 / 23, -2.0, -1.0, 37, 23};
  // The anti-aliasing request has no effect while swapped.
  for (const bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias);
    portable::ResetRecorders();
    configDialogState.swapped = true;
    configDialogState.antiAliasRequested = antiAlias;
    RenderView();
    EXPECT_EQ(renderState.indexImage, indices);
    EXPECT_EQ(renderState.pixelImage, ReferenceGreyMap(grid, nullptr));
    EXPECT_EQ(portable::surface.uploads, 1);
    EXPECT_EQ(portable::surface.pixels, renderState.pixelImage);
    EXPECT_EQ(portable::smallMapSurface.uploads, 0);
    EXPECT_EQ(portable::progress.resets, 1);
    EXPECT_EQ(portable::progress.rangeSets, 0);
    EXPECT_EQ(portable::progress.steps, 0);
  }
  // A cycling step re-colours from the untouched index image.
  CycleForward();
  for (std::size_t i = 0; i < indices.size(); ++i) {
    ASSERT_EQ(renderState.pixelImage[i], palette_[static_cast<std::uint8_t>(indices[i] + 1)]);
  }
}

TEST_F(PreviewRenderTest, AntiAliasedRenderStepsThreeTimesTheRowsAndKeepsThePlainIndices) {
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{31, 17}, Case{3, 549}, Case{0, 4}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    SetViewSize(c.width, c.height);
    AllocateAntiAliasBuffer();
    const std::vector<std::uint8_t> plain = PlainIndices();
    portable::ResetRecorders();
    RenderAntiAliased();
    EXPECT_EQ(portable::progress.resets, 1);
    EXPECT_EQ(portable::progress.rangeSets, 1);
    EXPECT_EQ(portable::progress.rangeMax, 3 * c.height);
    EXPECT_EQ(portable::progress.steps, 3 * c.height);
    EXPECT_EQ(renderState.indexImage, plain);
    EXPECT_EQ(portable::surface.uploads, 1);
    EXPECT_EQ(portable::surface.pixels, renderState.pixelImage);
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
  for (int row = 0; row < 2 * height; ++row, im += halfIm) {
    double re = v.reMin;
    for (int col = 0; col < 2 * width; ++col, re += halfRe) {
      fine.push_back(
          static_cast<std::uint8_t>(3 * ReferenceEscapeCount(re, im, -0.74543, -0.11301) + 17));
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t lower = static_cast<std::size_t>(2 * y) * 2 * width + 2 * x;
      const std::size_t upper = lower + 2 * width;
      const std::uint32_t s[4] = {palette_[fine[lower]], palette_[fine[lower + 1]],
                                  palette_[fine[upper]], palette_[fine[upper + 1]]};
      std::uint32_t expected = 0;
      for (const int shift : {0, 8, 16}) {
        unsigned sum = 0;
        for (const std::uint32_t sample : s) sum += sample >> shift & 0xFF;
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
std::vector<RoutineCall> routineCalls;
void PositionRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                     double startIm, std::uint8_t* output) {
  routineCalls.push_back({width, height, stepRe, stepIm, startRe, startIm});
  if (height <= 0) return;
  for (int at = 0, row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col, ++at) output[at] = static_cast<std::uint8_t>(at);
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
  ASSERT_EQ(routineCalls.size(), 2u);
  const RoutineCall& plain = routineCalls[0];
  EXPECT_EQ(plain.width, 2);
  EXPECT_EQ(plain.height, 1);
  EXPECT_EQ(plain.stepRe, 1.0);
  EXPECT_EQ(plain.stepIm, 1.0);
  const RoutineCall& fine = routineCalls[1];
  EXPECT_EQ(fine.width, 4);
  EXPECT_EQ(fine.height, 2);
  EXPECT_EQ(fine.stepRe, 0.5);
  EXPECT_EQ(fine.stepIm, 0.5);
  EXPECT_EQ(fine.startRe, -1.0);
  EXPECT_EQ(fine.startIm, -0.5);
  EXPECT_EQ(renderState.indexImage, (std::vector<std::uint8_t>{0, 1}));
}

TEST_F(PreviewRenderTest, OneColourPaletteGivesThePlainPicture) {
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
  saverSettings.cycleOffset = 17;

  RenderAntiAliased();
  const std::vector<std::uint32_t> smooth = renderState.pixelImage;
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
  RenderAntiAliased();
  EXPECT_EQ(renderState.pixelImage, plain);
  EXPECT_EQ(portable::surface.pixels, plain);
}

TEST_F(PreviewRenderTest, ReleaseViewFreesEveryBuffer) {
  SetViewSize(64, 48);
  AllocateAntiAliasBuffer();
  EXPECT_EQ(renderState.antiAliasBuffer.size(), 4u * 64 * 48);
  RenderAntiAliased();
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
  RenderAntiAliased();
  EXPECT_TRUE(portable::surface.pixels.empty());
}

}  // namespace

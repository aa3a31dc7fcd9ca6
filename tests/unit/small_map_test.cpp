// The dialog's SmallMap: the parameter plane, or while swapped the Julia set of c.
#include "explorer/dialog/small_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/module/settings.h"
#include "platform/portable/portable.h"
#include "render/grey_maps.h"
#include "tests/unit/support/test_support.h"

namespace {

using testing_support::Grey;
using testing_support::Grid;
using testing_support::ParameterMap;
using testing_support::ReferenceGreyMap;

// The SmallMap windows as the dialog steps them: the reciprocal of the size times the span.
const Grid kNormalSmallMap = {(1.0 / 257) * 2.5, (1.0 / 213) * 2.0, -2.0, -1.0, 257, 213};
const Grid kSwappedSmallMap = {(1.0 / 257) * 3.15, (1.0 / 213) * 2.2, -1.575, -1.1, 257, 213};

class SmallMapTest : public ::testing::Test {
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

TEST_F(SmallMapTest, NormalSmallMapIsTheParameterPlaneFromMinus2Minus1) {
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

TEST_F(SmallMapTest, SwappedSmallMapIsTheJuliaSetOfCOverTheHomeWindow) {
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

TEST_F(SmallMapTest, NoSmallMapMeansNothingRenderedOrUploaded) {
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

}  // namespace

/*
 * Checks the arithmetic that carries points between client pixels and the complex plane, in both
 * directions, and the zooming, fitting and scaling built on it. Much of the tested code takes no
 * view argument: a test puts a window, a constant or a picture size into the globals saverSettings
 * and configDialogState, calls a function, and reads the result from its return value, its
 * reference arguments or saverSettings.viewWindow. Because that state is shared, it must be reset
 * around each test that touches it. Exact comparisons pin the order of the floating-point
 * operations, while near comparisons are used where rounding may differ.
 */
#include "explorer/dialog/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "explorer/dialog/config_dialog_state.h"
#include "explorer/dialog/small_map.h"
#include "explorer/module/settings.h"
#include "render/grey_maps.h"
#include "tests/unit/support/test_support.h"

namespace {

// Gives each test fresh module state and a dialog laid out at its design size, so the pixel
// numbers in the cases hold. A test that changes the picture sizes or the window needs no clean-up
// of its own.
class ViewGeometryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ResetModuleState();
    // The dialog's pictures as set-up makes them for a 1018-pixel client area.
    const PictureRect large = LargeViewFromClient({0, 0, 1018, 612});
    // For this client area the large view is 270,7 to 1016,556, so 746 x 549 pixels. The points in
    // the zoom, marker and orbit tests are worked out from that size.
    configDialogState.largeViewRect = large.rect;
    configDialogState.largeViewWidth = large.width;
    configDialogState.largeViewHeight = large.height;
    configDialogState.smallMapRect = kSmallMapRect;
    configDialogState.smallMapWidth = kSmallMapWidth;
    configDialogState.smallMapHeight = kSmallMapHeight;
  }
  // The globals outlive the fixture, so without this reset a window or constant set here would
  // reach the tests outside the fixture.
  void TearDown() override { testing_support::ResetModuleState(); }
};

TEST_F(ViewGeometryTest, SmallMapPointsAreParameterPlanePoints) {
  struct Case {
    int x, y;
    double re, im;
  } const cases[] = {
      {0, 0, -2.0, 1.0},      // top left: -2 + 1i
      {257, 213, 0.5, -1.0},  // one past the bottom right
      {0, 213, -2.0, -1.0},
      {128, 106, 128 * 2.5 / 257 - 2, 1 - 2.0 * 106 / 213},  // no integer division anywhere
  };
  // The results are compared exactly, so the expected values must be computed in the same order as
  // the tested code. For x = 128, 128 * 2.5 / 257 - 2 is about -0.755; dividing 128 by 257 as
  // integers first would give -2.
  for (const Case& c : cases) {
    double re = 0, im = 0;
    SmallMapToComplex(c.x, c.y, re, im);
    EXPECT_EQ(re, c.re) << c.x << "," << c.y;
    EXPECT_EQ(im, c.im) << c.x << "," << c.y;
  }
  double re = 0, im = 0;
  SmallMapToJuliaHome(0, 0, re, im);
  EXPECT_EQ(re, -1.575);
  EXPECT_EQ(im, 1.1);
  // The far corner is reached by a multiplication and a division that may round, so it gets a few
  // units in the last place of slack; the near corner above must be exact.
  SmallMapToJuliaHome(257, 213, re, im);
  EXPECT_DOUBLE_EQ(re, 1.575);
  EXPECT_DOUBLE_EQ(im, -1.1);
}

TEST_F(ViewGeometryTest, ZoomInAndOutAboutAPointGivesTheWindowBack) {
  const ViewWindow before = saverSettings.viewWindow;
  // The two corner pixels, a point near the middle and one near the bottom left: a zoom that held
  // the centre instead of the given point would fail at the corners.
  const int points[][2] = {{0, 0}, {373, 211}, {745, 548}, {1, 547}};
  for (const auto& p : points) {
    saverSettings.viewWindow = before;
    double re = 0, im = 0;
    LargeViewToComplex(p[0], p[1], re, im);
    ZoomAbout(p[0], p[1], 0.5);
    // A reference, not a copy: after the second ZoomAbout below, v shows the window that call
    // wrote, while before keeps the starting values.
    const ViewWindow& v = saverSettings.viewWindow;
    EXPECT_DOUBLE_EQ(v.reMax - v.reMin, (before.reMax - before.reMin) * 0.5);
    EXPECT_DOUBLE_EQ(v.imMax - v.imMin, (before.imMax - before.imMin) * 0.5);
    double after_re = 0, after_im = 0;  // the point stays under the cursor
    LargeViewToComplex(p[0], p[1], after_re, after_im);
    EXPECT_NEAR(after_re, re, 1e-15);
    EXPECT_NEAR(after_im, im, 1e-15);
    // The factors 0.5 and 2.0 cancel, so the starting window must return. Each zoom rounds, hence
    // the small tolerance instead of equality.
    ZoomAbout(p[0], p[1], 2.0);
    EXPECT_NEAR(v.reMin, before.reMin, 1e-15);
    EXPECT_NEAR(v.reMax, before.reMax, 1e-15);
    EXPECT_NEAR(v.imMin, before.imMin, 1e-15);
    EXPECT_NEAR(v.imMax, before.imMax, 1e-15);
  }
}

TEST_F(ViewGeometryTest, ZoomWritesImMaxFromTheNewImMin) {
  // imMax := new imMin + a (old imMax - old imMin): the order shows in the last bits.
  saverSettings.viewWindow = {-2.0, -1.0, 0.5, 1.0};
  double re = 0, im = 0;
  LargeViewToComplex(100, 100, re, im);
  ZoomAbout(100, 100, 0.5);
  // The new edge is the fixed point minus a times its old distance from the edge. Along the real
  // axis, pixel 100 of 746 is -2 + 250 / 746 = -1.66488, so reMin becomes -1.66488 - 0.5 * 0.33512
  // = -1.83244 and reMax is 1.25 more, -0.58244.
  const double imMin = im - 0.5 * (im - -1.0);
  const double reMin = re - 0.5 * (re - -2.0);
  EXPECT_EQ(saverSettings.viewWindow.imMin, imMin);
  EXPECT_EQ(saverSettings.viewWindow.imMax, imMin + 0.5 * 2.0);
  EXPECT_EQ(saverSettings.viewWindow.reMin, reMin);
  EXPECT_EQ(saverSettings.viewWindow.reMax, reMin + 0.5 * 2.5);
}

// Zooming on and on in one direction stops at the end, the window a usable one
// there, and the other direction still zooms: out where a corner would pass
// the settings file's 1e50 (the doubles overflowed after 1014 zoom-outs), in
// where no width would be left (from which no zoom-out came back).
TEST_F(ViewGeometryTest, ZoomStopsAtItsEndsWithTheWindowWhole) {
  struct Case {
    const char* name;
    ViewWindow start;
    int x, y;
    double a;
  } const cases[] = {
      {"out from home", kJuliaHomeWindow, 373, 211, 2.0},
      {"out about a corner", kJuliaHomeWindow, 0, 0, 2.0},
      {"in about a point", kJuliaHomeWindow, 400, 100, 0.5},
      {"in about the origin", {-1e-300, -1e-300, 1e-300, 1e-300}, 373, 274, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saverSettings.viewWindow = c.start;
    // The cap turns a zoom that is never refused into a failed assertion instead of an endless
    // loop. Real ends come far sooner: from the home window, 1.575 can double about 165 times
    // before it passes 1e50.
    int zooms = 0;
    while (ZoomAbout(c.x, c.y, c.a) && zooms < 5000) ++zooms;
    ASSERT_LT(zooms, 5000) << "no end";
    const ViewWindow end = saverSettings.viewWindow;
    for (const double v : {end.reMin, end.imMin, end.reMax, end.imMax}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(std::abs(v), 1e50);
    }
    EXPECT_NE(end.reMax, end.reMin);
    EXPECT_NE(end.imMax, end.imMin);
    // Refused again, and nothing moved.
    const auto same = [&end](const ViewWindow& v) {
      // Compared bit for bit in effect: a refused zoom must not even rewrite the window with
      // rounded values.
      return v.reMin == end.reMin && v.imMin == end.imMin && v.reMax == end.reMax &&
             v.imMax == end.imMax;
    };
    EXPECT_FALSE(ZoomAbout(c.x, c.y, c.a));
    EXPECT_TRUE(same(saverSettings.viewWindow));
    EXPECT_STREQ(ZoomEndText(c.a), c.a > 1 ? "As far out as it goes" : "As far in as it goes");
    // The other way zooms from the end.
    EXPECT_TRUE(ZoomAbout(c.x, c.y, 1 / c.a));
    EXPECT_FALSE(same(saverSettings.viewWindow));
  }
}

TEST_F(ViewGeometryTest, MarkerSitsOnTheParameterPlanePicture) {
  struct Case {
    bool swapped;
    double cRe, cIm;
    int x, y;
  } const cases[] = {
      {false, -2.0, 1.0, 9, 32},   // the SmallMap's top left corner
      {false, 0.0, 1.0, 214, 32},  // 2 * 257 / 2.5 + 9 = 214.6
      {false, -0.74543, -0.11301, 137, 150},
      {false, -2.5, 1.5, -42, -21},  // -42.4 and -21.25 truncate toward zero
      {true, -2.0, 1.0, 270, 7},     // the LargeView's top left over the home window
      {true, 0.5, -1.0, 1016, 556},
  };
  for (const Case& c : cases) {
    // Unswapped, the parameter plane is the small map at 9,32; swapped, it is the large view at
    // 270,7 seen through viewWindow. For example -0.74543 gives 1.25457 * 257 / 2.5 + 9 = 137.97,
    // cut to 137.
    configDialogState.swapped = c.swapped;
    saverSettings.viewWindow = kParameterHomeWindow;
    saverSettings.juliaConstant = {c.cRe, c.cIm};
    const ClientPoint marker = MarkerPosition();
    EXPECT_EQ(marker, (ClientPoint{c.x, c.y})) << c.cRe << "," << c.cIm << " swapped " << c.swapped;
  }
}

TEST_F(ViewGeometryTest, FarOrUndefinedCoordinatesLandOutsideEveryPicture) {
  // The imaginary axis points up and client y points down, so minus infinity becomes a huge
  // positive y. Both coordinates are held at 2^30, because converting a double beyond the range of
  // int is undefined in C++.
  saverSettings.juliaConstant = {1e300, -std::numeric_limits<double>::infinity()};
  const ClientPoint far = MarkerPosition();
  EXPECT_EQ(far.x, 1 << 30);
  EXPECT_EQ(far.y, 1 << 30);
  // NaN goes to the negative limit, again far from any picture. The next two checks tell
  // truncation from rounding down, which would give -1 and -2.
  EXPECT_EQ(TruncateToCoordinate(std::nan("")), -(1 << 30));
  EXPECT_EQ(TruncateToCoordinate(-0.7), 0);
  EXPECT_EQ(TruncateToCoordinate(-1.7), -1);
}

TEST_F(ViewGeometryTest, OrbitTraceEndsAtEscapeOrAfter84Segments) {
  const PixelRect& view = configDialogState.largeViewRect;
  saverSettings.viewWindow = {-3.0, -3.0, 3.0, 3.0};
  // A fixed point of z -> z^2 + c never leaves: 84 segments.
  const int centreX = view.left + configDialogState.largeViewWidth / 2;
  const int centreY = view.top + configDialogState.largeViewHeight / 2;
  double re = 0, im = 0;
  // LargeViewToComplex takes offsets within the view, while OrbitTracePoints takes client
  // coordinates, so the view's corner is subtracted here and not below.
  LargeViewToComplex(centreX - view.left, centreY - view.top, re, im);
  // Solves z = z^2 + c for c at the pixel's own point, as c = z - z^2. The point is about 0.0055i,
  // where the map's slope |2z| is about 0.011, so rounding errors shrink with each step and the
  // orbit stays until the segment limit.
  saverSettings.juliaConstant = {-re * re + im * im + re,
                                 -2 * re * im + im};  // z0 is a fixed point
  const auto bounded = OrbitTracePoints(centreX, centreY);
  EXPECT_EQ(bounded.size(), 84u);
  // A start outside the disc of radius 2 draws no segment.
  EXPECT_TRUE(OrbitTracePoints(view.left, view.top).empty());
  // z0 = 1.5 with c = 0: 2.25 escapes after one step, so one segment to 2.25.
  saverSettings.juliaConstant = {0.0, 0.0};
  saverSettings.viewWindow = {-3.0, -3.0, 3.0, 3.0};
  const int x = view.left + 559;  // -3 + 6 * 559 / 746 = 1.4959...
  const auto one = OrbitTracePoints(x, centreY);
  ASSERT_EQ(one.size(), 1u);  // 1.4959 -> 2.2378, which escapes
  // The returned points are the ends of segments, without the start. Here x is 829 and the end,
  // 2.2378, lies near 921.
  EXPECT_GT(one[0].x, x);
}

TEST_F(ViewGeometryTest, LargeViewToComplexMapsTheCornersToTheWindow) {
  const ViewWindow windows[] = {
      {-1.575, -1.1, 1.575, 1.1},
      {-2.0, -1.0, 0.5, 1.0},
      {-0.7453, 0.1128, -0.7451, 0.1131},
      {1.0, 2.0, -3.0, -5.0},  // reversed
  };
  // Fixes the size the pixel numbers below rely on: 746,549 is the far corner and 373 is exactly
  // half the width.
  configDialogState.largeViewWidth = 746;
  configDialogState.largeViewHeight = 549;
  for (const ViewWindow& v : windows) {
    SCOPED_TRACE(testing::Message() << v.reMin << "," << v.imMin);
    saverSettings.viewWindow = v;
    double re = 0, im = 0;
    // An offset of zero must add nothing to the base, so this corner is exact even for the
    // reversed window.
    LargeViewToComplex(0, 0, re, im);  // the top left corner
    EXPECT_EQ(re, v.reMin);
    EXPECT_EQ(im, v.imMax);
    LargeViewToComplex(746, 549, re, im);  // one past the bottom right pixel
    EXPECT_DOUBLE_EQ(re, v.reMax);
    EXPECT_DOUBLE_EQ(im, v.imMin);
    // For the second window this is -2 + 2.5 * 373 / 746 = -0.75 and 1 - 2 * 300 / 549, about
    // -0.093. Dividing before multiplying could change the last bit and fail the comparison.
    LargeViewToComplex(373, 300, re, im);  // difference x offset, / size, + base
    EXPECT_EQ(re, v.reMin + (v.reMax - v.reMin) * 373 / 746);
    EXPECT_EQ(im, v.imMax + (v.imMin - v.imMax) * 300 / 549);
  }
}

// The larger of the two plane-units-per-pixel values wins and the other side grows about its
// centre. On the phone, 3.15 / 360 = 0.00875 beats 2.2 / 740, so the height becomes 0.00875 * 740
// = 6.475, or 3.2375 each way. Near the largest double, a span of 8e307 times 100 pixels would
// overflow, so the order of the operations matters there.
TEST(FitWindowTest, KeepsTheCentreAndWidensTheShorterSideToSquarePixels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ViewWindow window;
    int width, height;
    ViewWindow fitted;
  } const cases[] = {
      {"the home window on its own shape", kJuliaHomeWindow, 315, 220, kJuliaHomeWindow},
      {"on a phone: taller", kJuliaHomeWindow, 360, 740, {-1.575, -3.2375, 1.575, 3.2375}},
      {"on a laptop: wider",
       kJuliaHomeWindow,
       1366,
       768,
       {-1.1 * 1366 / 768, -1.1, 1.1 * 1366 / 768, 1.1}},
      {"off the origin", {1.0, 2.0, 3.0, 3.0}, 100, 100, {1.0, 1.5, 3.0, 3.5}},
      {"one pixel high: never narrowed",
       {-1.0, -1.0, 1.0, 1.0},
       200,
       1,
       {-200.0, -1.0, 200.0, 1.0}},
      {"mirrored stays mirrored", {1.0, 0.0, -1.0, 1.0}, 100, 100, {1.0, -0.5, -1.0, 1.5}},
      {"upside down stays so", {-1.0, 1.0, 1.0, 0.0}, 100, 100, {-1.0, 1.5, 1.0, -0.5}},
      {"within a hundredth of a pixel: as it is",
       {0.0, 0.0, 1.0 + 1e-4, 1.0},
       10,
       10,
       {0.0, 0.0, 1.0 + 1e-4, 1.0}},
      {"half a pixel off: fitted", {0.0, 0.0, 1.05, 1.0}, 10, 10, {0.0, -0.025, 1.05, 1.025}},
      {"near the largest double",
       {-4e307, -4e306, 4e307, 4e306},
       100,
       100,
       {-4e307, -4e307, 4e307, 4e307}},
      {"no pixels", kJuliaHomeWindow, 0, 10, kJuliaHomeWindow},
      {"no height of plane", {0.0, 1.0, 2.0, 1.0}, 10, 10, {0.0, 1.0, 2.0, 1.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ViewWindow got = FitWindow(c.window, c.width, c.height);
    // The tolerance is relative to the expected edge, so an expected edge of 0 allows no error at
    // all.
    EXPECT_NEAR(got.reMin, c.fitted.reMin, 1e-12 * std::abs(c.fitted.reMin));
    EXPECT_NEAR(got.imMin, c.fitted.imMin, 1e-12 * std::abs(c.fitted.imMin));
    EXPECT_NEAR(got.reMax, c.fitted.reMax, 1e-12 * std::abs(c.fitted.reMax));
    EXPECT_NEAR(got.imMax, c.fitted.imMax, 1e-12 * std::abs(c.fitted.imMax));
    // Fitting what is shown changes nothing: a resize cannot grow the window step by step.
    const ViewWindow again = FitWindow(got, c.width, c.height);
    EXPECT_EQ(again.reMin, got.reMin);
    EXPECT_EQ(again.imMin, got.imMin);
    EXPECT_EQ(again.reMax, got.reMax);
    EXPECT_EQ(again.imMax, got.imMax);
  }
  // A window that cannot be fitted comes back as it was, NaN and all.
  const ViewWindow undefined = FitWindow({nan, -1.0, 1.0, 1.0}, 100, 50);
  // NaN is unequal even to itself, so EXPECT_EQ cannot be used for this edge.
  EXPECT_TRUE(std::isnan(undefined.reMin));
  EXPECT_EQ(undefined.imMin, -1.0);
  EXPECT_EQ(undefined.imMax, 1.0);
}

TEST_F(ViewGeometryTest, AMapOverAFittedPlaneMapsItsCornersAndMarker) {
  // 2.5 / 300 is less than 2 / 200 = 0.01, so the width grows to 0.01 * 300 = 3 about the centre
  // -0.75.
  const ViewWindow plane = FitWindow(kParameterHomeWindow, 300, 200);  // -2.25..0.75 x -1..1
  double re = 0, im = 0;
  MapToComplex(plane, 300, 200, 0, 0, re, im);
  EXPECT_EQ(re, -2.25);
  EXPECT_EQ(im, 1.0);
  MapToComplex(plane, 300, 200, 300, 200, re, im);
  EXPECT_EQ(re, 0.75);
  EXPECT_EQ(im, -1.0);
  MapToJulia(plane, 300, 200, 150, 100, re, im);
  EXPECT_EQ(re, -0.75);
  EXPECT_EQ(im, 0.0);
  saverSettings.juliaConstant = {-0.75, 0.0};
  EXPECT_EQ(MapMarkerPosition(plane, 300, 200), (ClientPoint{150, 100}));
  // The last two arguments move the result to where the map lies in the client area: 150 + 9 and
  // 100 + 32.
  EXPECT_EQ(MapMarkerPosition(plane, 300, 200, 9, 32), (ClientPoint{159, 132}));
}

TEST_F(ViewGeometryTest, ShowRectangleGivesThePlaneUnderIt) {
  // With a window 4 wide and 2 high this makes 100 pixels per unit, so the cases can be checked by
  // hand: left = -100 lies one unit left of -2, at -3, and top = -50 half a unit above 1, at 1.5.
  configDialogState.largeViewWidth = 400;
  configDialogState.largeViewHeight = 200;
  struct Case {
    const char* name;
    ViewWindow window;
    double left, top, right, bottom;
    bool done;
    ViewWindow after;
  } const cases[] = {
      {"the whole view: as it was", {-2, -1, 2, 1}, 0, 0, 400, 200, true, {-2, -1, 2, 1}},
      {"the top left quarter: twice as deep", {-2, -1, 2, 1}, 0, 0, 200, 100, true, {-2, 0, 0, 1}},
      {"moved right and down: the plane left and up",
       {-2, -1, 2, 1},
       -100,
       -50,
       300,
       150,
       true,
       {-3, -0.5, 1, 1.5}},
      {"twice the view: out about its centre",
       {-2, -1, 2, 1},
       -200,
       -100,
       600,
       300,
       true,
       {-4, -2, 4, 2}},
      {"out beyond 1e50: stays",
       {-1e50, -1, 1e50, 1},
       -400,
       0,
       800,
       200,
       false,
       {-1e50, -1, 1e50, 1}},
      {"no width left: stays", {-2, -1, 2, 1}, 10, 0, 10, 200, false, {-2, -1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    saverSettings.viewWindow = c.window;
    // The result tells whether the window was replaced. In the refused cases the window must still
    // equal the starting one: there an edge would reach -3e50, or left equals right.
    EXPECT_EQ(ShowRectangle(c.left, c.top, c.right, c.bottom), c.done);
    const ViewWindow& v = saverSettings.viewWindow;
    EXPECT_DOUBLE_EQ(v.reMin, c.after.reMin);
    EXPECT_DOUBLE_EQ(v.imMin, c.after.imMin);
    EXPECT_DOUBLE_EQ(v.reMax, c.after.reMax);
    EXPECT_DOUBLE_EQ(v.imMax, c.after.imMax);
  }
}

// Equal arguments give -1 and different ones +1, so changing either the side or the direction
// reverses the cycling.
TEST(WheelTest, TurningTowardTheUserCyclesAsTheSaverWould) {
  EXPECT_EQ(WheelCycleStep(true, true), -1);    // Left, forward: CycleBackward
  EXPECT_EQ(WheelCycleStep(true, false), +1);   // Left, backward: CycleForward
  EXPECT_EQ(WheelCycleStep(false, true), +1);   // Right, forward: CycleForward
  EXPECT_EQ(WheelCycleStep(false, false), -1);  // Right, backward: CycleBackward
}

}  // namespace

namespace {

// Sizes grow by across / 6 and down / 13, rounded: 1024 * 8 / 6 gives 1365 and 612 * 17 / 13 gives
// 800. A ratio below one counts as one, so 12 down still gives 612.
TEST(DialogScaleTest, FixedPixelsGrowWithTheDialogUnitsButNeverShrink) {
  struct Case {
    DialogScale scale;
    int width, heightBelowCaption;
    PixelRect smallMap;
    PixelRect largeView;  // from a client area of 1018 x 612 at 100 %
  } const cases[] = {
      // The design (Windows at 96 DPI) and wine's narrower font at 96 DPI: exactly the design.
      {{6, 13}, 1024, 612, {9, 32, 266, 245}, {270, 7, 1016, 556}},
      {{6, 12}, 1024, 612, {9, 32, 266, 245}, {270, 7, 1016, 556}},
      // 150 % under wine: 9 pixels per 4 units across, 17 per 8 down.
      {{9, 17}, 1536, 800, {14, 42, 400, 321}, {405, 9, 1015, 727}},
      // 125 % on Windows: 7.5 across is 7 or 8; 16 down.
      {{8, 16}, 1365, 753, {12, 39, 355, 301}, {360, 9, 1015, 685}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale.across << "x" << c.scale.down);
    EXPECT_EQ(DialogWidth(c.scale), c.width);
    EXPECT_EQ(DialogHeightBelowCaption(c.scale), c.heightBelowCaption);
    // The corner and the size are scaled separately, and the far edges are their sums: at 9
    // across, 13.5 rounds to 14 and 385.5 to 386, so right is 400, where scaling 266 itself would
    // give 399.
    const PictureRect map = SmallMapGeometry(c.scale);
    EXPECT_EQ(map.rect.left, c.smallMap.left);
    EXPECT_EQ(map.rect.top, c.smallMap.top);
    EXPECT_EQ(map.rect.right, c.smallMap.right);
    EXPECT_EQ(map.rect.bottom, c.smallMap.bottom);
    EXPECT_EQ(map.width, map.rect.right - map.rect.left);
    // The right edge follows the client width less a scaled margin, 1018 - 3 = 1015, but the
    // height is the scaled design height. At 17 down that is 718, so the bottom, 727, lies below
    // the 612-pixel client area.
    const PictureRect view = LargeViewFromClient({0, 0, 1018, 612}, c.scale);
    EXPECT_EQ(view.rect.left, c.largeView.left);
    EXPECT_EQ(view.rect.top, c.largeView.top);
    EXPECT_EQ(view.rect.right, c.largeView.right);
    EXPECT_EQ(view.rect.bottom, c.largeView.bottom);
    EXPECT_EQ(view.height, view.rect.bottom - view.rect.top);
  }
}

TEST(DialogScaleTest, AScaledSmallMapStillSpansThePlane) {
  // This test has no fixture, so it resets the shared state itself, here and again at its end.
  testing_support::ResetModuleState();
  const PictureRect map = SmallMapGeometry({9, 17});
  configDialogState.smallMapRect = map.rect;
  configDialogState.smallMapWidth = map.width;
  configDialogState.smallMapHeight = map.height;
  double re = 0, im = 0;
  SmallMapToComplex(0, 0, re, im);
  EXPECT_EQ(re, -2.0);
  EXPECT_EQ(im, 1.0);
  // The map is now 386 x 279 pixels. A size fixed at 257 x 213 in the mapping would put this
  // corner outside the plane.
  SmallMapToComplex(map.width, map.height, re, im);
  EXPECT_DOUBLE_EQ(re, 0.5);
  EXPECT_DOUBLE_EQ(im, -1.0);
  saverSettings.juliaConstant = {-2.0, 1.0};
  EXPECT_EQ(MarkerPosition(), (ClientPoint{map.rect.left, map.rect.top}));
  testing_support::ResetModuleState();
}

}  // namespace

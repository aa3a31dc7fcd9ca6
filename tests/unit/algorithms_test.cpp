// The six colouring routines beyond Escape Time: each rule at its edges, whole
// pictures against a plain per-pixel reference written from the rules, and the
// routine contract they all keep.
#include "explorer/module/render_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "kernels/kernel_choice.h"
#include "platform/portable/portable.h"
#include "render/image_pipeline.h"
#include "tests/unit/support/test_support.h"

namespace {

// Infinite and NaN starts or constants drive the edge rows of the point table; the comparison with
// the reference leaves those rows out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Tests write saverSettings and renderState directly and leave them changed, so each one begins
// from a reset state instead of depending on the order in which the tests run.
class AlgorithmsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
};

struct NamedRoutine {
  const char* name;
  int algorithm;
  ColoringRoutine routine;
};

// The number ties a routine to its rule in ReferenceValue and to the algorithm index that the
// renderer takes. Escape Time, number 0, has no row, so a loop over this table does not cover it.
const NamedRoutine kRoutines[] = {
    {"Escape Angle", 1, EscapeAngleRoutine},
    {"Distance Estimation", 2, DistanceEstimationRoutine},
    {"Curvature Estimation", 3, CurvatureEstimationRoutine},
    {"Statistic", 4, StatisticRoutine},
    {"Gaussian Integers", 5, GaussianIntegersRoutine},
    {"Finite Attractors", 6, FiniteAttractorsRoutine},
};

// ---------------------------------------------------------------------------
// A straightforward reference, one orbit and one rule per pixel.

struct Orbit {
  // Steps taken, 0 to 84, so re and im hold n + 1 points each. Entry n counts as the exit point
  // even when the orbit is still bounded after 84 steps.
  int n = 0;
  std::vector<double> re;  // z_0 .. z_n; the last entry is the exit point
  std::vector<double> im;
};

// Iterates z*z + c until the squared modulus passes 4 or 84 steps are done. Modulus exactly 2 is
// still inside: from (2, 0) with c = 0 the test 4 > 4 fails, so one more step reaches (4, 0) and n
// is 1. The negated comparison lets a NaN orbit run on to n = 84, since any ordering test against
// NaN is false.
Orbit RunOrbit(double x, double y, JuliaConstant c) {
  Orbit orbit;
  orbit.re.push_back(x);
  orbit.im.push_back(y);
  while (orbit.n < 84 && !(x * x + y * y > 4.0)) {
    // Both new coordinates need the old pair, so neither x nor y may be overwritten before both
    // are worked out. Pictures are compared byte for byte, so regrouping the terms could shift the
    // rounding and change a pixel.
    const double nextRe = (x * x - y * y) + c.re;
    const double nextIm = (x + x) * y + c.im;
    x = nextRe;
    y = nextIm;
    orbit.re.push_back(x);
    orbit.im.push_back(y);
    ++orbit.n;
  }
  return orbit;
}

// Squares without scaling, so a large finite point can have an infinite modulus: 1e200 squared
// overflows.
double Modulus(const Orbit& o, int k) { return std::sqrt(o.re[k] * o.re[k] + o.im[k] * o.im[k]); }

// Uses the slope y / x, so a point and its negative share a value. The result runs from 0 to 128
// over the half turn.
int ReferenceEscapeAngle(const Orbit& o) {
  const double x = o.re[o.n];
  const double y = o.im[o.n];
  // Close to the vertical axis the quotient would blow up or become 0 / 0, so the sign of y
  // decides: below the axis gives 0, while y = 0 counts with the upper side and gives pi.
  const double angle = std::fabs(x) < 1e-6 ? (y < 0 ? 0.0 : 3.141592653589793)
                                           : std::atan(y / x) + 1.5707963267948966;
  // The divisor is pi / 128. For (2, 2) the arctangent is pi / 4, the shift makes it 3 pi / 4, and
  // the result is 96.
  return static_cast<int>(angle / 0.02454369260617026);
}

int ReferenceDistanceEstimation(const Orbit& o) {
  const double v = o.n * std::fabs(std::log(Modulus(o, o.n)));
  // Converting a non-finite double to int is undefined, so such values become 0 first. They arise
  // from an exit point at 0, where the logarithm is infinite, from an infinite modulus, and from n
  // = 0 times infinity, which is NaN.
  return std::isfinite(v) ? static_cast<int>(v) : 0;
}

// Takes the mean first and the squared deviations in a second pass, both over z_0 to z_{n-1}, so
// the exit point has no part in the spread. Moduli 1.2 and 1.44 have mean 1.32 and deviation 0.12,
// and 255 * 0.12 = 30.6 gives 30. With n = 0 there is no inside point to divide by.
int ReferenceStatistic(const Orbit& o) {
  if (o.n == 0) return 0;
  double sum = 0;
  for (int k = 0; k < o.n; ++k) sum += Modulus(o, k);
  const double mean = sum / o.n;
  double squares = 0;
  for (int k = 0; k < o.n; ++k) squares += (Modulus(o, k) - mean) * (Modulus(o, k) - mean);
  return static_cast<int>(255.0 * std::sqrt(squares / o.n));
}

// The exit point is left out again. Starting from 255 keeps the result in a byte: an inside
// modulus can be exactly 2, which gives 256 and does not lower m, while 1.99 gives 254.72 and so
// 254.
int ReferenceGaussianIntegers(const Orbit& o) {
  int m = 255;
  for (int k = 0; k < o.n; ++k) m = std::min(m, static_cast<int>(128.0 * Modulus(o, k)));
  return m;
}

// Compares the last inside point z_{n-1} with the earlier ones in orbit order and stops at the
// first within 0.1, even if a later one is nearer. That needs two inside points, hence the early
// return for n below 2.
int ReferenceFiniteAttractors(const Orbit& o) {
  if (o.n < 2) return 0;
  const int last = o.n - 1;
  for (int j = 0; j < last; ++j) {
    const double dRe = o.re[j] - o.re[last];
    const double dIm = o.im[j] - o.im[last];
    const double dist = std::sqrt(dRe * dRe + dIm * dIm);
    // The comparison is strict, so dist * 2560 stays below 256. From 0.3 with c = -1 the orbit
    // settles on 0 and -1; z_1 = -0.91 lies 0.09 from the last point, and 230.4 becomes 230.
    if (dist < 0.1) return static_cast<int>(dist * 2560);
  }
  // Without a match the value depends on the length alone, at most 3 * 83 = 249 for an orbit that
  // never escapes.
  return 3 * (o.n - 1);
}

// Serves both as a point in the plane and as the difference between two points.
struct Step {
  double re;
  double im;
};

// Curvature from the two previous exit points and this one.
int ReferenceCurvature(Step p2, Step p1, Step e) {
  // d1 leads from the older exit point to the newer one and d2 from there to the present one; the
  // value measures the turn between them.
  const Step d1{p1.re - p2.re, p1.im - p2.im};
  const Step d2{e.re - p1.re, e.im - p1.im};
  const double nn = d1.re * d1.re + d1.im * d1.im;
  const double dot = d2.re * d1.re + d2.im * d1.im;
  const double q = dot / nn;
  // Two equal earlier exit points make nn 0 and q NaN. Written as a negated comparison, the test
  // catches that as well as a perpendicular turn, where q is 0 and the division below would fail.
  if (!(std::fabs(q) > 1e-6)) return 0;
  const double cross = d2.im * d1.re - d1.im * d2.re;
  // The absolute arctangent lies between 0 and pi / 2 and is scaled to 0 to 255. Starting at (1,
  // 1) with c = 0, the exit point is (-4, 0), d1 = (2, 2) and d2 = (-5, -1); so q = -12 / 8 =
  // -1.5, cross / nn = 1, and the arctangent of -0.667 gives 95.
  return static_cast<int>(std::fabs(std::atan(cross / nn / q)) * 2 / 3.141592653589793 * 255);
}

// One point's value by the reference of an algorithm (1 to 6; otherwise for
// any other), the curvature's last two exit points carried in p2 and p1.
int ReferenceValue(int algorithm, const Orbit& o, Step& p2, Step& p1, int otherwise) {
  switch (algorithm) {
    case 1:
      return ReferenceEscapeAngle(o);
    case 2:
      return ReferenceDistanceEstimation(o);
    case 3: {
      const Step e{o.re[o.n], o.im[o.n]};
      const int v = ReferenceCurvature(p2, p1, e);
      // Shift only after the value is taken, and p2 before p1, or the older exit point would be
      // lost.
      p2 = p1;
      p1 = e;
      return v;
    }
    case 4:
      return ReferenceStatistic(o);
    case 5:
      return ReferenceGaussianIntegers(o);
    case 6:
      return ReferenceFiniteAttractors(o);
  }
  return otherwise;
}

std::vector<std::uint8_t> ReferenceImage(int algorithm, int width, int height, double stepRe,
                                         double stepIm, double startRe, double startIm,
                                         JuliaConstant c, std::int32_t offset) {
  std::vector<std::uint8_t> image;
  // These sit outside both loops, so the chain of exit points runs on from the end of one row into
  // the next. Before the first pixel it holds the start point and its mirror image through 0,
  // which makes the first d1 twice the start.
  Step p1{startRe, startIm};
  Step p2{-startRe, -startIm};
  double im = startIm;
  // Coordinates grow by repeated addition, not by multiplying an index with the step. The two
  // round differently for steps such as 0.1, and an orbit near a boundary can then give another
  // byte.
  for (int row = 0; row < height; ++row, im += stepIm) {
    double re = startRe;
    for (int col = 0; col < width; ++col, re += stepRe) {
      const Orbit o = RunOrbit(re, im, c);
      const int v = ReferenceValue(algorithm, o, p2, p1, 0);
      // The remainder of a negative offset is negative, from -255 up, so 256 is added before the
      // last reduction. With v = 10 and offset -77 this is 189.
      image.push_back(static_cast<std::uint8_t>((v + (offset % 256) + 256) % 256));
    }
  }
  return image;
}

// A turned view's picture, point by point: each row's first point by adding
// the row step to the one before, each point by adding the column step to the
// one before it in its row.
std::vector<std::uint8_t> ReferenceGridImage(int algorithm, int width, int height,
                                             const SampleGrid& g, JuliaConstant c,
                                             std::int32_t offset) {
  std::vector<std::uint8_t> image;
  Step p1{g.startRe, g.startIm};
  Step p2{-g.startRe, -g.startIm};
  // A turned step changes both coordinates, so the first point of a row is kept apart from the
  // point that walks along it. Carrying on from the walked point would start the next row at the
  // far end of this one.
  Step rowFirst{g.startRe, g.startIm};
  for (int row = 0; row < height; ++row) {
    Step point = rowFirst;
    for (int col = 0; col < width; ++col) {
      const Orbit o = RunOrbit(point.re, point.im, c);
      const int v = ReferenceValue(algorithm, o, p2, p1, 3 * o.n);  // else Escape Time
      image.push_back(static_cast<std::uint8_t>((v + (offset % 256) + 256) % 256));
      point.re += g.colRe;
      point.im += g.colIm;
    }
    rowFirst.re += g.rowRe;
    rowFirst.im += g.rowIm;
  }
  return image;
}

// ---------------------------------------------------------------------------

// The byte a routine writes for one sample point with offset 0, i.e. v mod 256.
int PointByte(ColoringRoutine routine, double re, double im, JuliaConstant c) {
  // The routine takes its constant from saverSettings, not from an argument. The offset is not set
  // here, so the value left by the fixture's reset is what the expected bytes count on.
  saverSettings.juliaConstant = c;
  // No row of the point table expects 0x5A, so a routine that wrote nothing would fail the
  // comparison.
  std::uint8_t out = 0x5A;
  routine(1, 1, 0.125, 0.125, re, im, &out);
  return out;
}

struct PointCase {
  const char* what;
  ColoringRoutine routine;
  double re, im;
  JuliaConstant c;
  int expected;
};

// Expected values are bytes, so larger results appear wrapped. With c = -0.01 the orbit from 0
// settles near -0.0099; 84 times |ln 0.0099| is about 387.7, cut to 387, and 387 - 256 = 131. For
// 1.01 with c = 0, seven squarings reach 1.01^128, and 7 * 128 * ln 1.01 = 8.9 gives 8.
const PointCase kPointCases[] = {
    // Escape Angle: the direction of the exit point over a half turn.
    {"angle: (0,3) escapes at once on the axis above", EscapeAngleRoutine, 0, 3, {0, 1}, 128},
    {"angle: (0,-3) on the axis below", EscapeAngleRoutine, 0, -3, {0, 1}, 0},
    {"angle: real axis right", EscapeAngleRoutine, 3, 0, {0, 1}, 64},
    {"angle: real axis left", EscapeAngleRoutine, -3, 0, {0, 1}, 64},
    {"angle: |x| = 1e-6 takes the arctangent", EscapeAngleRoutine, 1e-6, 3, {0, 1}, 127},
    {"angle: |x| = 1e-6 left of the axis", EscapeAngleRoutine, -1e-6, 3, {0, 1}, 0},
    {"angle: |x| below 1e-6 counts as on the axis", EscapeAngleRoutine, 5e-7, 3, {0, 1}, 128},
    {"angle: below the threshold, y < 0", EscapeAngleRoutine, 9.99e-7, -3, {0, 1}, 0},
    {"angle: z", EscapeAngleRoutine, 2, 2, {0, 1}, 96},
    {"angle: -z has the same angle", EscapeAngleRoutine, -2, -2, {0, 1}, 96},
    {"angle: fourth quadrant", EscapeAngleRoutine, 2, -2, {0, 1}, 32},
    {"angle: z84 = 0, y = 0 counts as above", EscapeAngleRoutine, 0, 0, {0, 0}, 128},
    {"angle: exit (inf, 0)", EscapeAngleRoutine, 0.5, 0, {kInf, 0}, 64},
    {"angle: exit (inf, inf) has no angle", EscapeAngleRoutine, 0.5, 0, {kInf, kInf}, 0},
    {"angle: NaN orbit", EscapeAngleRoutine, kNaN, kNaN, {0, 1}, 0},

    // Distance Estimation: trunc(n |ln |z||).
    {"distance: n = 0", DistanceEstimationRoutine, 3, 0, {0, 1}, 0},
    {"distance: n = 0 with an infinite square", DistanceEstimationRoutine, 1e200, 0, {0, 1}, 0},
    {"distance: fixed at modulus 1", DistanceEstimationRoutine, 1, 0, {0, 0}, 0},
    {"distance: exit point exactly 0", DistanceEstimationRoutine, 0.5, 0, {0, 0}, 0},
    {"distance: 1.01^128 after 7 steps", DistanceEstimationRoutine, 1.01, 0, {0, 0}, 8},
    {"distance: 387 wraps to 131", DistanceEstimationRoutine, 0, 0, {-0.01, 0}, 131},
    {"distance: exit (inf, 0)", DistanceEstimationRoutine, 0.5, 0, {kInf, 0}, 0},
    {"distance: NaN orbit", DistanceEstimationRoutine, kNaN, kNaN, {0, 1}, 0},

    // Statistic: 255 x population standard deviation of the inside moduli.
    {"statistic: n = 0", StatisticRoutine, 3, 0, {0, 1}, 0},
    {"statistic: n = 1 has no spread", StatisticRoutine, 1.9, 0, {0, 0}, 0},
    {"statistic: moduli 1.2 and 1.44", StatisticRoutine, 1.2, 0, {0, 0}, 30},
    {"statistic: 0, 1, 0, 1 ... spread 0.5", StatisticRoutine, 0, 0, {-1, 0}, 127},
    {"statistic: NaN after the first iterate", StatisticRoutine, 0.5, 0, {kNaN, 0}, 0},

    // Gaussian Integers: smallest trunc(128 |z_k|), from 255.
    {"gaussian: escapes at once", GaussianIntegersRoutine, 3, 0, {0, 1}, 255},
    {"gaussian: modulus exactly 2 gives 256, no lower", GaussianIntegersRoutine, 2, 0, {0, 0}, 255},
    {"gaussian: modulus 1.99", GaussianIntegersRoutine, 1.99, 0, {0, 0}, 254},
    {"gaussian: orbit reaches 0", GaussianIntegersRoutine, 1, 0, {-1, 0}, 0},
    {"gaussian: NaN iterates offer nothing", GaussianIntegersRoutine, 0.5, 0, {kNaN, 0}, 64},
    {"gaussian: all-NaN orbit keeps 255", GaussianIntegersRoutine, kNaN, kNaN, {0, 1}, 255},

    // Curvature Estimation, first pixel: P1 = start, P2 = -start.
    {"curvature: start (0,0) gives nn = 0", CurvatureEstimationRoutine, 0, 0, {0.3, 0.5}, 0},
    {"curvature: turn from the mirrored start", CurvatureEstimationRoutine, 1, 1, {0, 0}, 95},
    {"curvature: exactly perpendicular is caught", CurvatureEstimationRoutine, 1, 0, {0, 3}, 0},
    {"curvature: nearly perpendicular", CurvatureEstimationRoutine, 1, 0, {0.01, 3}, 254},
    {"curvature: on the line, ahead", CurvatureEstimationRoutine, 1, 0, {1.5, 0}, 0},
    {"curvature: on the line, behind", CurvatureEstimationRoutine, 1, 0, {-3.5, 0}, 0},
    {"curvature: exit (inf, 0), NaN cross", CurvatureEstimationRoutine, 0.5, 0, {kInf, 0}, 0},
    {"curvature: NaN orbit", CurvatureEstimationRoutine, kNaN, kNaN, {0, 1}, 0},

    // Finite Attractors: first earlier point within 0.1 of z_{n-1}.
    {"attractors: n = 0", FiniteAttractorsRoutine, 3, 0, {0, 1}, 0},
    {"attractors: n = 1", FiniteAttractorsRoutine, 1.9, 0, {0, 0}, 0},
    {"attractors: escapes at n = 7, no match", FiniteAttractorsRoutine, 1.01, 0, {0, 0}, 18},
    {"attractors: bounded, never back",
     FiniteAttractorsRoutine,
     -0.755,
     -0.166,
     {-0.8, 0.156},
     249},
    // L = -1 exactly; z_1 = -0.91 matches first although later points hit -1.
    {"attractors: first match, not nearest", FiniteAttractorsRoutine, 0.3, 0, {-1, 0}, 230},
    // Two inside points exactly 0.1 apart, then the double just below.
    {"attractors: exactly 0.1 is no match",
     FiniteAttractorsRoutine,
     1.85,
     -0.05,
     {-1.5078335915091983, 0.21332839622611166},
     3},
    {"attractors: just below 0.1 matches",
     FiniteAttractorsRoutine,
     1.34,
     -1.28,
     {1.2814277792657076, 2.1669094263108937},
     255},
    {"attractors: NaN orbit never matches", FiniteAttractorsRoutine, kNaN, kNaN, {0, 1}, 249},
};

TEST_F(AlgorithmsTest, PointValuesAtTheEdgesOfEachRule) {
  for (const PointCase& test : kPointCases) {
    EXPECT_EQ(PointByte(test.routine, test.re, test.im, test.c), test.expected) << test.what;
  }
}

TEST_F(AlgorithmsTest, PointCasesAgreeWithTheReference) {
  // The finite rows once more through the reference, so the two cannot drift apart.
  for (const PointCase& test : kPointCases) {
    // The reference converts its results to int, which is undefined for NaN, so rows with
    // non-finite input rest on their written values alone.
    if (!std::isfinite(test.re) || !std::isfinite(test.c.re) || !std::isfinite(test.c.im)) {
      continue;
    }
    int algorithm = 0;
    // Rows name only the routine, so its number is found by comparing function pointers.
    for (const NamedRoutine& r : kRoutines) {
      if (r.routine == test.routine) algorithm = r.algorithm;
    }
    const auto image = ReferenceImage(algorithm, 1, 1, 0.125, 0.125, test.re, test.im, test.c, 0);
    EXPECT_EQ(image[0], test.expected) << test.what;
  }
}

struct ScanCase {
  const char* what;
  int width, height;
  double startRe, startIm, stepRe, stepIm;
  JuliaConstant c;
  std::vector<int> expected;
};

// In the two-wide case the exit points are (3,0), (4,0), (3,1), (4,1). The first pixel repeats the
// seeded start and the second follows that zero step, so both give 0. The third turns from (1,0)
// to (-1,1), an arctangent of pi / 4 in size, which is 127. With three columns the row ends at
// (5,0) instead, the turn is to (-2,1), and the value drops to 75.
TEST_F(AlgorithmsTest, CurvatureCarriesTheLastTwoExitPointsThroughTheScan) {
  const ScanCase cases[] = {
      // Points beyond radius 2 exit where they start. Each row's first pixel
      // turns from the end of the row below, so it depends on the width.
      {"two wide", 2, 2, 3, 0, 1, 1, {0, 0}, {0, 0, 127, 127}},
      {"three wide", 3, 2, 3, 0, 1, 1, {0, 0}, {0, 0, 0, 75, 75, 0}},
      // Pixels 1 and 2 both end on exactly 0: d2 = 0 for the second, d1 = 0 for the next.
      {"same exit point", 4, 1, -1.7, 0.3, 1, 0, {0, 0}, {17, 10, 0, 0}},
  };
  for (const ScanCase& test : cases) {
    saverSettings.juliaConstant = test.c;
    std::vector<std::uint8_t> out(test.width * test.height);
    CurvatureEstimationRoutine(test.width, test.height, test.stepRe, test.stepIm, test.startRe,
                               test.startIm, out.data());
    EXPECT_EQ(std::vector<int>(out.begin(), out.end()), test.expected) << test.what;
  }
}

TEST_F(AlgorithmsTest, CurvatureDependsOnTheScanAndStartsAfreshEachCall) {
  saverSettings.juliaConstant = {-0.8, 0.156};
  const int width = 12, height = 6;
  const double stepRe = 0.25, stepIm = 0.3125, startRe = -1.5, startIm = -0.9;
  std::vector<std::uint8_t> whole(width * height);
  CurvatureEstimationRoutine(width, height, stepRe, stepIm, startRe, startIm, whole.data());

  // The right half on its own, sampling exactly the same points.
  double halfStart = startRe;
  // Reaches the middle column by the same additions as the full scan, so both renderings sample
  // identical points and a difference can only come from the carried chain.
  for (int col = 0; col < width / 2; ++col) halfStart += stepRe;
  std::vector<std::uint8_t> half(width / 2 * height);
  CurvatureEstimationRoutine(width / 2, height, stepRe, stepIm, halfStart, startIm, half.data());
  int differing = 0;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width / 2; ++col) {
      // The chain is two exit points long, so only the first two pixels of a half row can differ:
      // they turn from the end of the previous half row instead of from their left neighbours.
      differing += half[row * (width / 2) + col] != whole[row * width + width / 2 + col];
    }
  }
  EXPECT_GT(differing, 0) << "the part rendered alone turns from other exit points";

  // Escape Time, which keeps nothing between pixels, agrees on the same points.
  std::vector<std::uint8_t> wholeTime(width * height), halfTime(width / 2 * height);
  EscapeTimeRoutine(width, height, stepRe, stepIm, startRe, startIm, wholeTime.data());
  EscapeTimeRoutine(width / 2, height, stepRe, stepIm, halfStart, startIm, halfTime.data());
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width / 2; ++col) {
      ASSERT_EQ(halfTime[row * (width / 2) + col], wholeTime[row * width + width / 2 + col]);
    }
  }

  // A second call over the whole view repeats the first exactly.
  std::vector<std::uint8_t> again(width * height);
  // Were the exit points of the last call kept, the first pixels here would turn from them and not
  // from the start and its mirror image.
  CurvatureEstimationRoutine(width, height, stepRe, stepIm, startRe, startIm, again.data());
  EXPECT_EQ(again, whole);
}

struct Scene {
  const char* what;
  JuliaConstant c;
  ViewWindow view;
  int width, height;
  std::int32_t offset;
};

// The turned-view test takes the first scene by index, so moving it changes what that test
// renders.
const Scene kScenes[] = {
    {"spirals", {-0.8, 0.156}, {-1.6, -1.0, 1.6, 1.0}, 31, 21, 0},
    {"dendrite, negative offset", {0.0, 1.0}, {-1.575, -1.1, 1.575, 1.1}, 19, 14, -77},
    {"basilica, offset past 256", {-1.0, 0.0}, {-2.0, -1.5, 2.0, 1.5}, 24, 18, 300},
    // Quarter steps through the unit circle and the radius-2 circle exactly.
    {"c = 0 on exact points", {0.0, 0.0}, {-2.0, -2.0, 2.0, 2.0}, 16, 16, 5},
    {"steps of 0.1 that drift under addition", {0.285, 0.01}, {-1.2, -0.9, 1.3, 0.9}, 25, 18, 0},
};

TEST_F(AlgorithmsTest, WholePicturesMatchTheReference) {
  for (const NamedRoutine& r : kRoutines) {
    for (const Scene& scene : kScenes) {
      SCOPED_TRACE(std::string(r.name) + " / " + scene.what);
      saverSettings.juliaConstant = scene.c;
      saverSettings.cycleOffset = scene.offset;
      const ViewWindow& v = scene.view;
      // The extent is divided by the number of pixels, not by one less, so the last sample falls a
      // step short of the upper edge. In the c = 0 scene the step is 4 / 16 = 0.25 and the columns
      // run from -2 to 1.75.
      const double stepRe = (v.reMax - v.reMin) / scene.width;
      const double stepIm = (v.imMax - v.imMin) / scene.height;
      std::vector<std::uint8_t> out(scene.width * scene.height);
      r.routine(scene.width, scene.height, stepRe, stepIm, v.reMin, v.imMin, out.data());
      const auto expected = ReferenceImage(r.algorithm, scene.width, scene.height, stepRe, stepIm,
                                           v.reMin, v.imMin, scene.c, scene.offset);
      ASSERT_EQ(out, expected);
    }
  }
}

TEST_F(AlgorithmsTest, TurnedViewsMatchTheReferenceOnEveryInstructionSetAndThreadCount) {
  struct Turn {
    const char* what;
    double angle;
  };
  const Turn turns[] = {
      {"a small turn", 0.1},
      {"a quarter turn", 1.5707963267948966},
      {"upside down", 3.141592653589793},
      {"backwards past a whole turn", -7.0},
  };
  const Scene& scene = kScenes[0];
  RenderScratch scratch;
  scratch.bandRows = 2;  // bands that start inside the picture carry Curvature Estimation's chain
  // Starts at 0, so Escape Time is included here; its reference value is the 3 * n passed to
  // ReferenceValue as the fallback.
  for (int algorithm = 0; algorithm < kAlgorithmCount; ++algorithm) {
    for (const Turn& turn : turns) {
      const SampleGrid grid = TurnedGrid(scene.view, turn.angle, scene.width, scene.height);
      // Computed once per turn and compared with the output of each instruction set and thread
      // count, so those must agree with one another to the last bit. The offset is -9, which
      // checks wrapping below 0: a value of 0 becomes 247.
      const auto expected =
          ReferenceGridImage(algorithm, scene.width, scene.height, grid, scene.c, scene.offset - 9);
      const FractalView view = {scene.view, scene.c, scene.offset - 9, algorithm, turn.angle};
      for (int isa = 0; isa < kIsaCount; ++isa) {
        // An instruction set that cannot be chosen is skipped, so the coverage depends on the
        // machine running the test.
        if (!ChooseIsa(static_cast<Isa>(isa))) continue;
        for (const int threads : {1, 3}) {
          SCOPED_TRACE(std::string(turn.what) + ", algorithm " + std::to_string(algorithm) + ", " +
                       kIsaNames[isa] + ", threads " + std::to_string(threads));
          SetRenderThreads(scratch, threads);
          // The filler makes a pixel that no band wrote likely to show up in the comparison.
          std::vector<std::uint8_t> indices(scene.width * scene.height, 0xA5);
          const RenderTarget target = {scene.width, scene.height, indices.data()};
          ASSERT_TRUE(RenderPicture(view, Palette{}, RenderMode::plain, target, scratch));
          ASSERT_EQ(indices, expected);
          // A routine whose rows depend on earlier ones, as curvature does, cannot give the same
          // bytes from a render that begins in the middle of the picture.
          if (!RowsStandAlone(algorithm)) continue;
          // The rows of a band-by-band picture are the whole picture's.
          std::vector<std::uint8_t> rows(scene.width * 5);
          // Asks for five rows from row 7 on, so the result is compared from byte 7 * 31 = 217 of
          // the reference.
          RenderPlainRows(view, scene.width, scene.height, 7, 5, rows.data(), scratch);
          ASSERT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin() + 7 * scene.width));
        }
      }
    }
  }
  // The choice outlives the loop, and without this the tests that follow would run on whichever
  // set was accepted last.
  ChooseIsa(BestIsa());
}

TEST_F(AlgorithmsTest, TurnedGridsTurnTheWindowAboutItsCentre) {
  const ViewWindow window = {-1.0, -0.5, 3.0, 1.5};  // centre (1, 0.5), 4 by 2
  // Compared exactly: the sine of 0 is 0 and its cosine 1, so an unturned window must keep its
  // plain corner and its steps of 4 / 8 and 2 / 4.
  const SampleGrid still = TurnedGrid(window, 0.0, 8, 4);
  EXPECT_EQ(still.startRe, -1.0);
  EXPECT_EQ(still.startIm, -0.5);
  EXPECT_EQ(still.colRe, 0.5);
  EXPECT_EQ(still.rowIm, 0.5);
  EXPECT_EQ(still.colIm, 0.0);
  // The corner lies at (-2, -1) from the centre; a quarter turn takes that to (1, -2), which is
  // (2, -1.5) in the plane. Tolerances are needed because the cosine of the double nearest pi / 2
  // is about 6e-17, not 0.
  const SampleGrid quarter = TurnedGrid(window, 1.5707963267948966, 8, 4);
  // The lower left corner turns to the lower right: right goes up, up goes left.
  EXPECT_NEAR(quarter.startRe, 2.0, 1e-15);
  EXPECT_NEAR(quarter.startIm, -1.5, 1e-15);
  EXPECT_NEAR(quarter.colRe, 0.0, 1e-16);
  EXPECT_NEAR(quarter.colIm, 0.5, 1e-16);
  EXPECT_NEAR(quarter.rowRe, -0.5, 1e-16);
  EXPECT_NEAR(quarter.rowIm, 0.0, 1e-16);
}

TEST_F(AlgorithmsTest, ContractRowsProgressAndNothingForEmptyHeights) {
  saverSettings.juliaConstant = {-0.8, 0.156};
  for (const NamedRoutine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    // Height 0 or less: no byte written, no progress step.
    for (const int height : {0, -1}) {
      // Step counts are compared as totals, so the recorder is cleared before each run.
      portable::ResetRecorders();
      std::uint8_t untouched[8];
      std::memset(untouched, 0xA5, sizeof untouched);
      r.routine(2, height, 0.1, 0.1, -1, -1, untouched);
      EXPECT_EQ(portable::progress.totalSteps, 0);
      for (const std::uint8_t b : untouched) EXPECT_EQ(b, 0xA5);
    }
    // Rows without pixels still step, once per row, and touch no buffer.
    for (const int width : {0, -3}) {
      portable::ResetRecorders();
      // The null buffer turns any stray write into a crash instead of a silent pass.
      r.routine(width, 5, 0.1, 0.1, -1, -1, nullptr);
      EXPECT_EQ(portable::progress.totalSteps, 5);
    }
    // Exactly one step per row, and every byte written.
    portable::ResetRecorders();
    // One byte more than the picture needs; the last one must keep its filler.
    std::vector<std::uint8_t> out(7 * 3 + 1, 0xA5);
    r.routine(7, 3, 0.4, 0.5, -1.4, -0.75, out.data());
    EXPECT_EQ(portable::progress.totalSteps, 3);
    EXPECT_EQ(out.back(), 0xA5) << "wrote past width x height";
  }
}

TEST_F(AlgorithmsTest, CycleOffsetWrapsInEveryRoutine) {
  saverSettings.juliaConstant = {0.285, 0.01};
  const int width = 9, height = 7;
  for (const NamedRoutine& r : kRoutines) {
    SCOPED_TRACE(r.name);
    // The loop below leaves the last offset in place, so the next routine's base picture needs it
    // set back to 0.
    saverSettings.cycleOffset = 0;
    std::vector<std::uint8_t> base(width * height);
    r.routine(width, height, 0.3, 0.3, -1.2, -0.9, base.data());
    for (const std::int32_t offset :
         {1, -1, 255, 256, -256, 1000, std::numeric_limits<std::int32_t>::max(),
          std::numeric_limits<std::int32_t>::min()}) {
      saverSettings.cycleOffset = offset;
      std::vector<std::uint8_t> out(width * height);
      r.routine(width, height, 0.3, 0.3, -1.2, -0.9, out.data());
      for (int i = 0; i < width * height; ++i) {
        // Going through an unsigned type makes negative offsets wrap modulo 2^32, a multiple of
        // 256, so the low byte is right: a base of 10 with offset -1 gives 9. The largest offset
        // acts like -1 and the smallest like 0.
        ASSERT_EQ(out[i], static_cast<std::uint8_t>(base[i] + static_cast<std::uint32_t>(offset)))
            << "offset " << offset << " pixel " << i;
      }
    }
  }
}

TEST_F(AlgorithmsTest, SelectColoringRoutineByIndex) {
  const struct {
    int algorithm;
    ColoringRoutine expected;
  } cases[] = {
      {0, EscapeTimeRoutine},         {1, EscapeAngleRoutine},
      {2, DistanceEstimationRoutine}, {3, CurvatureEstimationRoutine},
      {4, StatisticRoutine},          {5, GaussianIntegersRoutine},
      {6, FiniteAttractorsRoutine},   {7, EscapeTimeRoutine},  // past the list
      {-1, EscapeTimeRoutine},                                 // before it
      {1000, EscapeTimeRoutine},      {INT32_MIN, EscapeTimeRoutine},
  };
  for (const auto& test : cases) {
    // Several neighbouring rows expect Escape Time, so a pointer left from the row before could
    // hide a call that sets nothing.
    renderState.routine = nullptr;
    SelectColoringRoutine(test.algorithm);
    EXPECT_EQ(renderState.routine, test.expected) << "algorithm " << test.algorithm;
  }
}

}  // namespace

// The frame at a time: the still saver's cycling, the morph's path and the
// dive's loop, and the periodic points the dive rides on against their
// closed forms.
#include "motion/motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <string>

#include "base/saver_timing.h"

namespace {

using Complex = std::complex<double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr MotionMicroseconds kSecond = 1000000;

// The same picture: the same bits of every double, offsets alike mod 256.
bool SameView(const FractalView& a, const FractalView& b) {
  return std::memcmp(&a.window, &b.window, sizeof a.window) == 0 &&
         std::memcmp(&a.c, &b.c, sizeof a.c) == 0 &&
         static_cast<std::uint8_t>(a.cycleOffset) == static_cast<std::uint8_t>(b.cycleOffset) &&
         a.algorithm == b.algorithm && std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0;
}

SaverSettings Moving(int motion) {
  SaverSettings s;
  s.motion = motion;
  s.juliaConstant = {-0.8, 0.156};
  s.viewWindow = {-1.6, -1.0, 1.6, 1.0};
  s.cycleOffset = 250;
  return s;
}

// The settings' own picture with the palette cycled by the steps up to t.
FractalView StillFrame(const SaverSettings& s, MotionMicroseconds t) {
  const auto steps = static_cast<std::int64_t>(t / (1000LL * CycleInterval(s.redrawSpeed)));
  const std::int64_t offset = s.cycleOffset + (s.cycleForward ? steps : -steps);
  return {s.viewWindow, s.juliaConstant,
          static_cast<std::int32_t>(static_cast<std::uint32_t>(offset % 256 + 256)),
          s.coloringAlgorithm};
}

// The multiplier of a fixed point, by the quadratic's formula: of the two,
// the one nearer to near (the attracting one when near is 0).
Complex MultiplierOf(JuliaConstant c, Complex near = 0.0) {
  const Complex root = std::sqrt(Complex(1.0 - 4.0 * c.re, -4.0 * c.im));
  const Complex a = 1.0 - root;
  const Complex b = 1.0 + root;
  return std::abs(a - near) <= std::abs(b - near) ? a : b;
}

TEST(PeriodicPointsTest, FixedPointsAndTwoCyclesMatchTheirClosedForms) {
  const JuliaConstant constants[] = {{0.0, 1.0}, {-0.8, 0.156}, {-1.0, 0.0},
                                     {0.3, 0.5}, {-2.0, 0.0},   {0.285, 0.01}};
  for (const JuliaConstant c : constants) {
    SCOPED_TRACE(std::to_string(c.re) + "+" + std::to_string(c.im) + "i");
    const Complex cc(c.re, c.im);
    // Period 1: z^2 - z + c = 0, multiplier 2z. Period 2: z^2 + z + c + 1 = 0, multiplier 4(c + 1).
    const Complex r1 = std::sqrt(1.0 - 4.0 * cc);
    const Complex r2 = std::sqrt(-3.0 - 4.0 * cc);
    const struct {
      int period;
      Complex roots[2];
    } forms[] = {{1, {(1.0 + r1) / 2.0, (1.0 - r1) / 2.0}},
                 {2, {(-1.0 + r2) / 2.0, (-1.0 - r2) / 2.0}}};
    for (const auto& form : forms) {
      const auto points = PeriodicPoints(c, form.period);
      ASSERT_EQ(points.size(), 2u) << "period " << form.period;
      for (const Complex expected : form.roots) {
        const Complex multiplier = form.period == 1 ? 2.0 * expected : 4.0 * (cc + 1.0);
        bool found = false;
        for (const PeriodicPoint& p : points) {
          if (std::abs(Complex(p.re, p.im) - expected) > 1e-12) continue;
          found = true;
          EXPECT_EQ(p.period, form.period);
          EXPECT_NEAR(p.multiplierRe, multiplier.real(), 1e-11);
          EXPECT_NEAR(p.multiplierIm, multiplier.imag(), 1e-11);
        }
        EXPECT_TRUE(found) << "period " << form.period << ": " << expected;
      }
    }
  }
}

TEST(PeriodicPointsTest, LongerCyclesComeBackAndCarryTheirOrbitsMultiplier) {
  const JuliaConstant c = {-0.12, 0.74};
  // 2^k - 2^j roots of f^k(z) = z have least period k: 6 of period 3, 12 of period 4.
  const struct {
    int period;
    std::size_t count;
  } cases[] = {{3, 6}, {4, 12}};
  for (const auto& test : cases) {
    const auto points = PeriodicPoints(c, test.period);
    ASSERT_EQ(points.size(), test.count) << "period " << test.period;
    for (const PeriodicPoint& p : points) {
      Complex z(p.re, p.im);
      Complex multiplier = 1.0;
      for (int k = 0; k < test.period; ++k) {
        multiplier *= 2.0 * z;
        z = z * z + Complex(c.re, c.im);
        if (k + 1 < test.period) {
          EXPECT_GT(std::abs(z - Complex(p.re, p.im)), 1e-6);
        }
      }
      EXPECT_LT(std::abs(z - Complex(p.re, p.im)), 1e-12);
      EXPECT_LT(std::abs(multiplier - Complex(p.multiplierRe, p.multiplierIm)), 1e-9);
    }
  }
  EXPECT_TRUE(PeriodicPoints({kNaN, 0.0}, 1).empty());
  EXPECT_TRUE(PeriodicPoints(c, 0).empty());
  EXPECT_TRUE(PeriodicPoints(c, kMaxDivePeriod + 1).empty());
}

TEST(PeriodicPointsTest, TheNearestRepellingPointIsChosen) {
  PeriodicPoint p;
  // The basilica: its 2-cycle {0, -1} attracts, so near 0 the nearest
  // repelling point is another; near 1.6 it is the fixed point (1 + sqrt 5) / 2.
  ASSERT_TRUE(NearestRepellingPoint({-1.0, 0.0}, 1.6, 0.0, p));
  EXPECT_EQ(p.period, 1);
  EXPECT_NEAR(p.re, (1.0 + std::sqrt(5.0)) / 2.0, 1e-14);
  EXPECT_NEAR(p.multiplierRe, 1.0 + std::sqrt(5.0), 1e-13);
  ASSERT_TRUE(NearestRepellingPoint({-1.0, 0.0}, 0.0, 0.0, p));
  EXPECT_GT(std::hypot(p.multiplierRe, p.multiplierIm), 1.0);
  EXPECT_GT(std::hypot(p.re, p.im), 0.01) << "not the attracting 0";
  EXPECT_FALSE(NearestRepellingPoint({kInf, 0.0}, 0.0, 0.0, p));
}

TEST(MotionTest, TimeZeroIsTheSettingsPictureInEveryMode) {
  for (const int motion : {kMotionStill, kMotionMorph, kMotionDive}) {
    SCOPED_TRACE(motion);
    const SaverSettings s = Moving(motion);
    EXPECT_EQ(PlanMotion(s).motion, motion);
    EXPECT_TRUE(SameView(FrameAt(s, 0), StillFrame(s, 0)));
    EXPECT_EQ(FrameAt(s, 0).cycleOffset, s.cycleOffset);
    EXPECT_TRUE(SameView(FrameAt(s, -5 * kSecond), StillFrame(s, 0))) << "before the start";
  }
}

TEST(MotionTest, TheStillSaverCyclesAsTheSaverDoes) {
  SaverSettings s;
  s.redrawSpeed = 19;  // 20 ms a step
  s.cycleOffset = 3;
  for (const bool forward : {true, false}) {
    s.cycleForward = forward;
    for (const MotionMicroseconds t :
         {MotionMicroseconds{19999}, MotionMicroseconds{20000}, MotionMicroseconds{59999},
          7 * kSecond + 123, 86400 * kSecond}) {
      SCOPED_TRACE(std::to_string(t) + (forward ? " forward" : " backward"));
      EXPECT_TRUE(SameView(FrameAt(s, t), StillFrame(s, t)));
    }
  }
}

TEST(MotionTest, BadMotionKeysGiveTheStillSaver) {
  struct Case {
    const char* what;
    int motion;
    int speed;
    JuliaConstant c;
    ViewWindow window;
  };
  const SaverSettings base = Moving(kMotionDive);
  const Case cases[] = {
      {"motion past the list", 3, 10, base.juliaConstant, base.viewWindow},
      {"motion below it", -1, 10, base.juliaConstant, base.viewWindow},
      {"speed 0", kMotionMorph, 0, base.juliaConstant, base.viewWindow},
      {"speed 21", kMotionDive, 21, base.juliaConstant, base.viewWindow},
      {"a constant that is no number", kMotionMorph, 10, {kNaN, 0.0}, base.viewWindow},
      {"an infinite constant", kMotionDive, 10, {0.0, kInf}, base.viewWindow},
      {"a window without width", kMotionDive, 10, base.juliaConstant, {0.5, -1.0, 0.5, 1.0}},
      {"an infinite window", kMotionMorph, 10, base.juliaConstant, {-kInf, -1.0, 1.0, 1.0}},
      {"a constant so far out its path overflows",
       kMotionMorph,
       10,
       {1e300, 1e300},
       base.viewWindow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaverSettings s = base;
    s.motion = c.motion;
    s.motionSpeed = c.speed;
    s.juliaConstant = c.c;
    s.viewWindow = c.window;
    EXPECT_EQ(PlanMotion(s).motion, kMotionStill);
    for (const MotionMicroseconds t : {MotionMicroseconds{0}, 3 * kSecond + 7, 1000 * kSecond}) {
      EXPECT_TRUE(SameView(FrameAt(s, t), StillFrame(s, t)));
    }
  }
}

TEST(MotionTest, AMorphComesBackToItsStartAfterOneLoopAtAnEvenPace) {
  for (const JuliaConstant c0 :
       {JuliaConstant{-0.8, 0.156}, JuliaConstant{0.0, 1.0}, JuliaConstant{0.0, 0.0}}) {
    SCOPED_TRACE(std::to_string(c0.re) + "+" + std::to_string(c0.im) + "i");
    SaverSettings s = Moving(kMotionMorph);
    s.juliaConstant = c0;
    const MotionPlan plan = PlanMotion(s);
    ASSERT_EQ(plan.motion, kMotionMorph);
    ASSERT_GT(plan.loop, 10 * kSecond);
    // Exactly the start again, with only the palette moved on.
    EXPECT_TRUE(SameView(FrameAt(plan, plan.loop), StillFrame(s, plan.loop)));
    EXPECT_TRUE(SameView(FrameAt(plan, 3 * plan.loop), StillFrame(s, 3 * plan.loop)));
    // Just before, it is all but back; halfway it is far off, beside the cardioid's edge.
    const FractalView before = FrameAt(plan, plan.loop - 1);
    EXPECT_LT(std::hypot(before.c.re - c0.re, before.c.im - c0.im), 1e-5);
    const FractalView half = FrameAt(plan, plan.loop / 2);
    EXPECT_GT(std::hypot(half.c.re - c0.re, half.c.im - c0.im), 0.1);
    EXPECT_NEAR(std::abs(MultiplierOf(half.c)), kMorphEdgeRadius, 1e-3);
    EXPECT_TRUE(std::memcmp(&half.window, &s.viewWindow, sizeof half.window) == 0);
    EXPECT_EQ(half.angle, 0.0);
    // Even: the fixed point's multiplier (and the fixed point, its half) moves
    // as far in each of a thousand equal times.
    double least = kInf, most = 0.0;
    Complex previous = MultiplierOf(FrameAt(plan, 0).c);
    for (int k = 1; k <= 1000; ++k) {
      const Complex here = MultiplierOf(FrameAt(plan, plan.loop * k / 1000).c, previous);
      const double step = std::abs(here - previous);
      least = std::fmin(least, step);
      most = std::fmax(most, step);
      previous = here;
    }
    EXPECT_LT(most / least, 1.05);
  }
}

TEST(MotionTest, ADiveLoopScalesAndTurnsTheViewByTheMultiplierAndStartsOver) {
  for (const int algorithm : {kEscapeTime, kEscapeAngle}) {
    SCOPED_TRACE(algorithm);
    SaverSettings s = Moving(kMotionDive);
    s.coloringAlgorithm = algorithm;
    s.viewWindow = {-0.2, -0.1, 0.4, 0.3};  // centre (0.1, 0.1), 0.6 by 0.4
    const MotionPlan plan = PlanMotion(s);
    ASSERT_EQ(plan.motion, kMotionDive);
    PeriodicPoint p;
    ASSERT_TRUE(NearestRepellingPoint(s.juliaConstant, 0.1, 0.1, p));
    EXPECT_EQ(std::memcmp(&p, &plan.divePoint, sizeof p), 0);
    const Complex lambda(p.multiplierRe, p.multiplierIm);
    const Complex point(p.re, p.im);
    // The end of a loop: the start view mapped by z -> p + (z - p) / lambda.
    const FractalView end = FrameAt(plan, plan.loop - 1);
    const Complex centre((end.window.reMin + end.window.reMax) / 2,
                         (end.window.imMin + end.window.imMax) / 2);
    const Complex expected = point + (Complex(0.1, 0.1) - point) / lambda;
    EXPECT_LT(std::abs(centre - expected), 1e-6);
    EXPECT_NEAR((end.window.reMax - end.window.reMin) * std::abs(lambda), 0.6, 1e-6);
    EXPECT_NEAR((end.window.imMax - end.window.imMin) * std::abs(lambda), 0.4, 1e-6);
    EXPECT_NEAR(std::remainder(end.angle + std::arg(lambda), 6.283185307179586), 0.0, 1e-6);
    // Each pixel of the end view lies where z -> p + (z - p) / lambda puts
    // the start view's: its first corner, and one column and one row on.
    const SampleGrid first = TurnedGrid(s.viewWindow, 0.0, 60, 40);
    const SampleGrid last = TurnedGrid(end.window, end.angle, 60, 40);
    const auto carried = [&](double re, double im) {
      return point + (Complex(re, im) - point) / lambda;
    };
    EXPECT_LT(std::abs(Complex(last.startRe, last.startIm) - carried(first.startRe, first.startIm)),
              1e-6);
    EXPECT_LT(
        std::abs(Complex(last.colRe, last.colIm) - Complex(first.colRe, first.colIm) / lambda),
        1e-8);
    EXPECT_LT(
        std::abs(Complex(last.rowRe, last.rowIm) - Complex(first.rowRe, first.rowIm) / lambda),
        1e-8);
    // Then the start view again, its colours moved on by the counts' growth.
    const FractalView again = FrameAt(plan, plan.loop);
    FractalView start = StillFrame(s, plan.loop);
    const int perLoop = algorithm == kEscapeTime ? 3 * p.period : 0;
    start.cycleOffset = static_cast<std::int32_t>((start.cycleOffset + perLoop) % 256);
    EXPECT_TRUE(SameView(again, start));
    EXPECT_EQ(plan.diveOffsetPerLoop, perLoop);
  }
}

}  // namespace

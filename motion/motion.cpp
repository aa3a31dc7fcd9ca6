#include "motion/motion.h"

#include <cmath>
#include <complex>
#include <limits>

#include "base/saver_timing.h"

namespace {

using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;
// How fast a loop runs at "Motion Speed" 1, in its own measure per second:
// the morph's multiplier travels 0.01 a second (a loop near the cardioid's
// edge lasts about a minute at speed 10); the dive zooms and turns 0.02 in
// the logarithm a second (twice as deep every 3.5 s at speed 10).
constexpr double kMorphRate = 0.01;
constexpr double kDiveRate = 0.02;
// A loop longer than this is no motion to watch (a constant far out of the
// plane's set makes one): the still picture stands instead.
constexpr double kLongestLoopSeconds = 1e9;

bool Finite(const ViewWindow& w) {
  return std::isfinite(w.reMin) && std::isfinite(w.imMin) && std::isfinite(w.reMax) &&
         std::isfinite(w.imMax);
}

Complex MorphMultiplier(const MotionPlan& plan, double u) {
  const double rho =
      kMorphEdgeRadius + (plan.morphRho0 - kMorphEdgeRadius) * (1.0 + std::cos(kTwoPi * u)) * 0.5;
  return std::polar(rho, plan.morphTheta + kTwoPi * u);
}

Complex ConstantOf(Complex mu) { return mu * 0.5 - mu * mu * 0.25; }

// How much the algorithm's value grows for each step deeper an orbit escapes:
// the count-based rules, whose colours a loop deeper would move by its period.
int ValuePerStep(int algorithm) {
  switch (algorithm) {
    case kFiniteAttractors:
      return 3;
    case kEscapeAngle:
    case kDistanceEstimation:
    case kCurvatureEstimation:
    case kStatistic:
    case kGaussianIntegers:
      return 0;
    default:
      return 3;  // Escape Time, which any other index draws
  }
}

MotionMicroseconds LoopOf(double length, double rate, int speed) {
  const double seconds = length / (rate * speed);
  if (!(seconds > 0.0) || !(seconds <= kLongestLoopSeconds)) return 0;
  const auto loop = static_cast<MotionMicroseconds>(std::llround(seconds * 1e6));
  return loop > 0 ? loop : 1;
}

bool PlanMorph(MotionPlan& plan) {
  const JuliaConstant c0 = plan.settings.juliaConstant;
  // The multiplier of the fixed point that attracts inside the main cardioid
  // (of the two, the one of smaller modulus).
  const Complex root = std::sqrt(Complex(1.0 - 4.0 * c0.re, -4.0 * c0.im));
  const Complex a = 1.0 - root;
  const Complex b = 1.0 + root;
  const Complex mu0 = std::abs(a) <= std::abs(b) ? a : b;
  plan.morphRho0 = std::abs(mu0);
  plan.morphTheta = std::arg(mu0);
  plan.morphLengths.assign(kMorphSamples + 1, 0.0);
  Complex before = MorphMultiplier(plan, 0.0);
  for (int k = 1; k <= kMorphSamples; ++k) {
    const Complex here = MorphMultiplier(plan, static_cast<double>(k) / kMorphSamples);
    plan.morphLengths[k] = plan.morphLengths[k - 1] + std::abs(here - before);
    before = here;
  }
  const Complex far =
      ConstantOf(std::polar(std::fmax(plan.morphRho0, kMorphEdgeRadius), plan.morphTheta));
  if (!std::isfinite(far.real()) || !std::isfinite(far.imag())) return false;
  plan.loop = LoopOf(plan.morphLengths.back(), kMorphRate, plan.settings.motionSpeed);
  return plan.loop > 0;
}

bool PlanDive(MotionPlan& plan) {
  const ViewWindow& w = plan.settings.viewWindow;
  if (!(w.reMax != w.reMin) || !(w.imMax != w.imMin)) return false;
  const double centreRe = w.reMin + (w.reMax - w.reMin) * 0.5;
  const double centreIm = w.imMin + (w.imMax - w.imMin) * 0.5;
  if (!std::isfinite(centreRe) || !std::isfinite(centreIm)) return false;
  PeriodicPoint& p = plan.divePoint;
  if (!NearestRepellingPoint(plan.settings.juliaConstant, centreRe, centreIm, p)) return false;
  const Complex lambda(p.multiplierRe, p.multiplierIm);
  // The loop's length in the logarithm: its zoom and its turn together.
  plan.loop = LoopOf(std::abs(std::log(lambda)), kDiveRate, plan.settings.motionSpeed);
  plan.diveOffsetPerLoop = ValuePerStep(plan.settings.coloringAlgorithm) * p.period;
  return plan.loop > 0;
}

// Where along the morph's path the fraction f of a loop lies: u with the
// path's length up to u the fraction f of the whole.
double MorphParameter(const MotionPlan& plan, double f) {
  const std::vector<double>& lengths = plan.morphLengths;
  const double target = f * lengths.back();
  int low = 0;
  int high = kMorphSamples;
  while (high - low > 1) {
    const int middle = (low + high) / 2;
    (lengths[middle] <= target ? low : high) = middle;
  }
  const double span = lengths[high] - lengths[low];
  const double within = span > 0.0 ? (target - lengths[low]) / span : 0.0;
  return (low + within) / kMorphSamples;
}

}  // namespace

JuliaConstant ConstantOfMultiplier(double muRe, double muIm) {
  const Complex c = ConstantOf(Complex(muRe, muIm));
  return {c.real(), c.imag()};
}

std::uint64_t CycleStepsAt(const SaverSettings& settings, MotionMicroseconds t) {
  if (t <= 0) return 0;
  const std::uint64_t interval = CycleInterval(settings.redrawSpeed);
  return static_cast<std::uint64_t>(t) / (interval * 1000);
}

MotionPlan PlanMotion(const SaverSettings& settings) {
  MotionPlan plan;
  plan.settings = settings;
  const bool runs = settings.motionSpeed >= kMotionSpeedMin &&
                    settings.motionSpeed <= kMotionSpeedMax &&
                    std::isfinite(settings.juliaConstant.re) &&
                    std::isfinite(settings.juliaConstant.im) && Finite(settings.viewWindow);
  if (runs && settings.motion == kMotionMorph && PlanMorph(plan)) {
    plan.motion = kMotionMorph;
  } else if (runs && settings.motion == kMotionDive && PlanDive(plan)) {
    plan.motion = kMotionDive;
  } else {
    plan.motion = kMotionStill;
    plan.loop = 0;
  }
  return plan;
}

FractalView FrameAt(const MotionPlan& plan, MotionMicroseconds t) {
  const SaverSettings& s = plan.settings;
  if (t < 0) t = 0;
  FractalView view = {s.viewWindow, s.juliaConstant, s.cycleOffset, s.coloringAlgorithm};
  // The palette's steps, as the still saver cycles: only their count mod 256 shows.
  const auto steps = static_cast<std::uint32_t>(CycleStepsAt(s, t) % 256);
  std::uint32_t offset = static_cast<std::uint32_t>(s.cycleOffset);
  offset += s.cycleForward ? steps : 0u - steps;
  if (plan.motion == kMotionStill || plan.loop <= 0) {
    view.cycleOffset = static_cast<std::int32_t>(offset);
    return view;
  }
  const MotionMicroseconds loops = t / plan.loop;
  const MotionMicroseconds into = t % plan.loop;
  const double f = static_cast<double>(into) / static_cast<double>(plan.loop);
  if (plan.motion == kMotionMorph) {
    // Moved by the path's change from its start, so that the start is the
    // settings' constant exactly.
    if (into > 0) {
      const Complex moved = ConstantOf(MorphMultiplier(plan, MorphParameter(plan, f))) -
                            ConstantOf(MorphMultiplier(plan, 0.0));
      view.c.re += moved.real();
      view.c.im += moved.imag();
    }
  } else {
    // Each loop deeper the counts have grown by the point's period: the offset
    // takes it back so that the colours go on where the view starts over.
    offset += static_cast<std::uint32_t>(plan.diveOffsetPerLoop) *
              static_cast<std::uint32_t>(static_cast<std::uint64_t>(loops) % 256);
    if (into > 0) {
      // z -> p + (z - p) lambda^-f: the whole loop maps the view onto the part
      // of it that f^period spreads over the whole.
      const PeriodicPoint& p = plan.divePoint;
      const Complex logLambda = std::log(Complex(p.multiplierRe, p.multiplierIm));
      const Complex shrink = std::exp(-f * logLambda);
      const ViewWindow& w = s.viewWindow;
      const double halfRe = (w.reMax - w.reMin) * 0.5;
      const double halfIm = (w.imMax - w.imMin) * 0.5;
      const Complex centre(w.reMin + halfRe, w.imMin + halfIm);
      const Complex point(p.re, p.im);
      const Complex moved = point + (centre - point) * shrink;
      const double scale = std::abs(shrink);
      view.window = {moved.real() - halfRe * scale, moved.imag() - halfIm * scale,
                     moved.real() + halfRe * scale, moved.imag() + halfIm * scale};
      view.angle = std::arg(shrink);
    }
  }
  view.cycleOffset = static_cast<std::int32_t>(offset);
  return view;
}

FractalView FrameAt(const SaverSettings& settings, MotionMicroseconds t) {
  return FrameAt(PlanMotion(settings), t);
}

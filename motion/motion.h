// The frame at a time: from the settings and the time since the start, the
// constant, the view (window and angle) and the cycling offset that every
// face shows then. The faces keep no motion arithmetic of their own, so that a
// film's frame, the page's and the saver's screen at t are the same picture.
//
// "Motion" 0 is the still picture that cycles its palette, as ever; 1 a morph:
// c travels a closed path through the settings' constant and back; 2 a dive:
// an endless zoom toward a repelling periodic point, each loop turning and
// scaling the view as the Julia set repeats itself there, then starting over.
// The palette cycles by "Redraw Speed" in every mode. A "Motion" or "Motion
// Speed" out of range, or settings a motion cannot start from (a constant or
// window that is not finite, a window without width or height), give the
// still picture.
#pragma once

#include <cstdint>
#include <vector>

#include "base/settings_text.h"
#include "motion/periodic_points.h"
#include "render/image_pipeline.h"

// Time since the start in whole microseconds: the cycling steps at t are then
// exact integers in every face (a film's frame k lies at floor(k x 10^6 / fps)).
using MotionMicroseconds = std::int64_t;

// What the settings' motion is, worked out once: the faces keep one and ask
// it for each frame.
struct MotionPlan {
  SaverSettings settings;
  int motion = kMotionStill;  // the motion shown: still where the settings' cannot run
  // One loop of the morph or the dive, in microseconds (0 when still).
  MotionMicroseconds loop = 0;
  // The morph: the multiplier mu of the attracting fixed point along its path,
  // mu(u) = rho(u) e^(i (theta0 + 2 pi u)), u from 0 to 1; arc lengths of the
  // path at kMorphSamples + 1 even steps of u, for an even speed along it.
  double morphTheta = 0.0;
  double morphRho0 = 0.0;
  std::vector<double> morphLengths;
  // The dive: the point it zooms toward and its multiplier, and how many
  // colour steps a loop adds to the algorithm's value.
  PeriodicPoint divePoint;
  std::int32_t diveOffsetPerLoop = 0;
};

// The radius the morph's multiplier swings to, just inside the main
// cardioid's edge, where the Julia sets are connected and most detailed.
inline constexpr double kMorphEdgeRadius = 0.98;
inline constexpr int kMorphSamples = 512;

MotionPlan PlanMotion(const SaverSettings& settings);

// The frame at t (a time before the start is the start).
FractalView FrameAt(const MotionPlan& plan, MotionMicroseconds t);
FractalView FrameAt(const SaverSettings& settings, MotionMicroseconds t);

// The cycling steps shown at t: floor(t / the cycle interval of "Redraw Speed").
std::uint64_t CycleStepsAt(const SaverSettings& settings, MotionMicroseconds t);

// The constant on the main cardioid's family whose attracting (or least
// repelling) fixed point has multiplier mu: c = mu / 2 - mu^2 / 4.
JuliaConstant ConstantOfMultiplier(double muRe, double muIm);

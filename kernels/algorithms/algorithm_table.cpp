#include "kernels/algorithms/algorithm_table.h"

#define QUORVANE_ROWS(function) \
  { function##Row, sse2::function##Row, avx2::function##Row, avx512::function##Row }

const ColoringAlgorithm kColoringAlgorithms[kAlgorithmCount] = {
    {kEscapeTime, "Escape Time", QUORVANE_ROWS(EscapeTime)},
    {kEscapeAngle, "Escape Angle", QUORVANE_ROWS(EscapeAngle)},
    {kDistanceEstimation, "Distance Estimation", QUORVANE_ROWS(DistanceEstimation)},
    {kCurvatureEstimation, "Curvature Estimation", QUORVANE_ROWS(CurvatureEstimation)},
    {kStatistic, "Statistic", QUORVANE_ROWS(Statistic)},
    {kGaussianIntegers, "Gaussian Integers", QUORVANE_ROWS(GaussianIntegers)},
    {kFiniteAttractors, "Finite Attractors", QUORVANE_ROWS(FiniteAttractors)},
};

#undef QUORVANE_ROWS

const ColoringAlgorithm& ColoringAlgorithmFor(int algorithm) {
  if (algorithm < 0 || algorithm >= kAlgorithmCount) return kColoringAlgorithms[kEscapeTime];
  return kColoringAlgorithms[algorithm];
}

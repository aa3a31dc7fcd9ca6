/*
 * Ties each colouring algorithm to its names and its row kernels, and finds an entry by its
 * position.
 */
#include "kernels/algorithms/algorithm_table.h"

// EscapeTime gives EscapeTimeRow, sse2::EscapeTimeRow and so on, in the Isa order that indexes
// kernels.
#define QUORVANE_ROWS(function) \
  { function##Row, sse2::function##Row, avx2::function##Row, avx512::function##Row }

// Rows must stand in the order of their enum values: the lookup never reads the index field.
const ColoringAlgorithm kColoringAlgorithms[kAlgorithmCount] = {
    {kEscapeTime, "Escape Time", "escape-time", QUORVANE_ROWS(EscapeTime)},
    {kEscapeAngle, "Escape Angle", "escape-angle", QUORVANE_ROWS(EscapeAngle)},
    {kDistanceEstimation, "Distance Estimation", "distance", QUORVANE_ROWS(DistanceEstimation)},
    {kCurvatureEstimation, "Curvature Estimation", "curvature", QUORVANE_ROWS(CurvatureEstimation)},
    {kStatistic, "Statistic", "statistic", QUORVANE_ROWS(Statistic)},
    {kGaussianIntegers, "Gaussian Integers", "gaussian", QUORVANE_ROWS(GaussianIntegers)},
    {kFiniteAttractors, "Finite Attractors", "attractors", QUORVANE_ROWS(FiniteAttractors)},
};

#undef QUORVANE_ROWS

const ColoringAlgorithm& ColoringAlgorithmFor(int algorithm) {
  if (algorithm < 0 || algorithm >= kAlgorithmCount) return kColoringAlgorithms[kEscapeTime];
  return kColoringAlgorithms[algorithm];
}

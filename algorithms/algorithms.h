// The six colouring routines beyond Escape Time. Each keeps the routine
// contract of the image pipeline: rows from startIm upward, columns from startRe
// rightward by repeated addition, (value + CycleOffset) mod 256 per pixel, one
// progress step per row, nothing at all for a height of 0 or less.
#pragma once

#include <cstdint>

// Direction of the exit point: 0..128 over the half turn.
void EscapeAngleRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                        double startIm, std::uint8_t* output);

// Escape count weighted with |ln| of the exit point's modulus.
void DistanceEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                               double startIm, std::uint8_t* output);

// Spread (standard deviation x 255) of the moduli along the orbit.
void StatisticRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                      double startIm, std::uint8_t* output);

// Closest approach of the orbit to the origin, in 1/128 steps, at most 255.
void GaussianIntegersRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output);

// Turning angle of the exit points along the scan. Carries the last two exit
// points from pixel to pixel, across rows too, so the picture depends on the
// scan; every call starts afresh from its own start point.
void CurvatureEstimationRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                                double startIm, std::uint8_t* output);

// Distance from the orbit's last inside point to the first earlier point within
// 0.1 of it, or 3 (n - 1) when the orbit never came back that close.
void FiniteAttractorsRoutine(int width, int height, double stepRe, double stepIm, double startRe,
                             double startIm, std::uint8_t* output);

// Shared value types of the fractal core.
#pragma once

#include <array>
#include <cstdint>

struct JuliaConstant {
  double re = 0.0;
  double im = 1.0;
};

// A default window is the Julia set's home window.
struct ViewWindow {
  double reMin = -1.575;
  double imMin = -1.1;
  double reMax = 1.575;
  double imMax = 1.1;
};

// The home windows that "Home" brings back: the whole Julia set, and the part
// of the parameter plane that holds the whole connectedness set.
inline constexpr ViewWindow kJuliaHomeWindow = ViewWindow{};
inline constexpr ViewWindow kParameterHomeWindow = {-2.0, -1.0, 0.5, 1.0};
// The home of what the large view shows: the parameter plane while swapped.
constexpr const ViewWindow& HomeWindow(bool swapped) {
  return swapped ? kParameterHomeWindow : kJuliaHomeWindow;
}

// 256 colours 0x00RRGGBB, each exactly the four bytes of a palette file entry.
using Palette = std::array<std::uint32_t, 256>;

// Index 0..6 in the order of the algorithm list.
enum ColoringAlgorithmIndex : int {
  kEscapeTime = 0,
  kEscapeAngle = 1,
  kDistanceEstimation = 2,
  kCurvatureEstimation = 3,
  kStatistic = 4,
  kGaussianIntegers = 5,
  kFiniteAttractors = 6,
};

inline constexpr int kAlgorithmCount = 7;

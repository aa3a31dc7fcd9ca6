// The grey maps: the parameter plane and the Julia set of c, against the plain iteration.
#include "render/grey_maps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/unit/support/test_support.h"

namespace {

using testing_support::Grey;
using testing_support::Grid;
using testing_support::ParameterMap;
using testing_support::ReferenceGreyMap;

TEST(GreyMapsTest, ParameterMapMatchesThePlainIteration) {
  const Grid grids[] = {
      {2.7 / 37, 2.5 / 23, -2.1, -1.3, 37, 23},
      {-2.5 / 19, -2.0 / 11, 0.5, 1.0, 19, 11},  // reversed: right to left, top to bottom
      {0.002, 0.0015, -0.76, 0.08, 29, 31},      // close to the boundary: counts in 3..84
  };
  for (const Grid& g : grids) {
    SCOPED_TRACE(testing::Message() << g.startRe << "," << g.startIm);
    EXPECT_EQ(ParameterMap(g), ReferenceGreyMap(g, nullptr));
  }
}

TEST(GreyMapsTest, ParameterMapStartsTheOrbitAtThePoint) {
  struct Case {
    double re, im;
    std::uint32_t pixel;
  };
  const Case cases[] = {
      {2.5, 0.0, 0x00FFFFFF},  // |p| > 2: no step (an orbit from 0 would take one)
      {0.0, -2.0000001, 0x00FFFFFF},
      {1.5, 1.5, 0x00FFFFFF},
      {0.0, 0.0, 0x00030303},                  // never leaves
      {-2.0, 0.0, 0x00030303},                 // on the circle, and stays at 2
      {-2.0000000000000004, 0.0, 0x00FFFFFF},  // one bit further out
      {2.0, 0.0, 0x00FCFCFC},                  // on the circle: iterated once, then 6 escapes
      {0.25, 0.0, 0x00030303},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterMap({1.0, 1.0, c.re, c.im, 1, 1})[0], c.pixel) << c.re << "," << c.im;
  }
  // Nothing is written for an empty map.
  std::vector<std::uint32_t> pixels = {7u, 7u};
  std::vector<double> scratch;
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, 1, 0, pixels.data(), scratch);
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, 0, 2, pixels.data(), scratch);
  RenderParameterMap(1.0, 1.0, 0.0, 0.0, -1, 2, pixels.data(), scratch);
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{7u, 7u}));
}

TEST(GreyMapsTest, JuliaGreyMapMatchesThePlainIteration) {
  const Grid g = {3.15 / 41, 2.2 / 29, -1.575, -1.1, 41, 29};
  for (const JuliaConstant c : {JuliaConstant{-0.74543, -0.11301}, JuliaConstant{0.0, 1.0}}) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(g.width) * g.height);
    std::vector<double> scratch;
    RenderJuliaGreyMap(g.stepRe, g.stepIm, g.startRe, g.startIm, g.height, g.width, pixels.data(),
                       scratch, c);
    EXPECT_EQ(pixels, ReferenceGreyMap(g, &c)) << c.re << "," << c.im;
  }
}

}  // namespace

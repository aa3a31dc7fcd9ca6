// The vector kernels against the scalar ones: every algorithm, every
// instruction set this processor runs, views that stress the arithmetic's
// edges, every width remainder of every vector width, and offsets; the count
// and cycling kernels likewise. Equal means byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/escape.h"
#include "explorer/module/render_state.h"
#include "explorer/module/settings.h"
#include "kernels/colour_pairs.h"
#include "kernels/kernel_choice.h"
#include "platform/portable/portable.h"
#include "tests/unit/support/test_support.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class KernelsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::ResetModuleState(); }
  void TearDown() override { testing_support::ResetModuleState(); }
};

// The vector instruction sets this processor runs; SSE2 always.
std::vector<Isa> VectorIsas() {
  std::vector<Isa> isas;
  for (const Isa isa : {Isa::sse2, Isa::avx2, Isa::avx512}) {
    if (IsaSupported(isa)) isas.push_back(isa);
  }
  return isas;
}

struct Scene {
  const char* what;
  JuliaConstant c;
  ViewWindow view;
};

const Scene kScenes[] = {
    {"dense dragon", {-0.74543, -0.11301}, {-1.575, -1.1, 1.575, 1.1}},
    {"dendrite", {0.0, 1.0}, {-1.575, -1.1, 1.575, 1.1}},
    {"spirals, zoomed", {-0.8, 0.156}, {-0.3, -0.2, 0.1, 0.1}},
    {"c = 0 on exact points", {0.0, 0.0}, {-2.0, -2.0, 2.0, 2.0}},
    {"basilica", {-1.0, 0.0}, {-1.6, -1.0, 1.6, 1.0}},
    // |c| > 2: an escaped orbit may come back inside; frozen lanes must not.
    {"large constant", {2.5, -0.4}, {-3.0, -2.0, 3.0, 2.0}},
    // Squares underflow to subnormals and to 0 on both sides alike.
    {"subnormal orbits", {0.0, 0.0}, {-1e-160, -1e-160, 1e-160, 1e-160}},
    // Near the parabolic point 1/2 of c = 1/4, subnormal imaginary parts live
    // for all 84 steps, where (x + x) y and 2 (x y) round apart.
    {"subnormal parts that last", {0.25, 0.0}, {0.45, -1e-315, 0.55, 1e-315}},
    // Squares overflow to infinity, differences become NaN.
    {"huge points", {0.0, 0.0}, {-1e200, -1e200, 1e200, 1e200}},
    {"infinite constant", {kInf, 0.0}, {-1.0, -1.0, 1.0, 1.0}},
    {"NaN constant", {kNaN, 0.5}, {-1.0, -1.0, 1.0, 1.0}},
    {"NaN view", {-0.8, 0.156}, {kNaN, -1.0, 1.0, 1.0}},
};

// Every remainder of every vector width (2, 4 and 8 lanes, six blocks of
// them in flight), a single pixel, and rows longer than all the blocks in flight.
const int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 23, 49, 50, 97};
const std::int32_t kOffsets[] = {0, -1, 77, 300, std::numeric_limits<std::int32_t>::min()};

// One image through a row kernel, rows and columns as the routine contract
// makes them, the Curvature chain carried from row to row.
std::vector<std::uint8_t> Render(RowKernel kernel, const Scene& scene, int width, int height,
                                 std::int32_t offset) {
  const ViewWindow& v = scene.view;
  const double stepRe = (v.reMax - v.reMin) / width;
  const double stepIm = (v.imMax - v.imMin) / height;
  std::vector<double> re;
  std::vector<std::uint8_t> counts(width);
  std::vector<double> exitRe(width), exitIm(width), values(width);
  RowArgs row = {
      RowRealParts(re, width, v.reMin, stepRe), v.imMin, width, scene.c.re, scene.c.im, offset};
  // Curvature Estimation turns its first pixel from the start point and its mirror.
  RowWork work = {counts.data(), exitRe.data(), exitIm.data(), values.data(),
                  v.reMin,       v.imMin,       -v.reMin,      -v.imMin};
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    kernel(row, work, image.data() + static_cast<std::size_t>(y) * width);
    row.im += stepIm;
  }
  return image;
}

TEST_F(KernelsTest, EveryVectorKernelMatchesTheScalarKernel) {
  for (const Isa isa : VectorIsas()) {
    for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
      for (const Scene& scene : kScenes) {
        for (const int width : kWidths) {
          const int height = width == 1 ? 1 : 3;
          const std::int32_t offset = kOffsets[width % std::size(kOffsets)];
          SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + algorithm.name +
                       " / " + scene.what + " / width " + std::to_string(width));
          const auto expected = Render(algorithm.kernels[0], scene, width, height, offset);
          const auto actual =
              Render(algorithm.kernels[static_cast<int>(isa)], scene, width, height, offset);
          ASSERT_EQ(actual, expected);
        }
      }
    }
  }
}

std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

TEST_F(KernelsTest, ExitPointsAreBitForBitTheScalarOnes) {
  // A last-bit slip rarely moves a byte, so the counts and exit points the
  // vector kernels leave in their scratch are checked themselves.
  for (const Isa isa : VectorIsas()) {
    const RowKernel kernel = kColoringAlgorithms[kEscapeAngle].kernels[static_cast<int>(isa)];
    for (const Scene& scene : kScenes) {
      for (const int width : kWidths) {
        SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + scene.what +
                     " / width " + std::to_string(width));
        const ViewWindow& v = scene.view;
        std::vector<double> re;
        std::vector<std::uint8_t> counts(width), out(width);
        std::vector<double> exitRe(width), exitIm(width), values(width);
        const RowArgs row = {RowRealParts(re, width, v.reMin, (v.reMax - v.reMin) / width),
                             v.imMin + (v.imMax - v.imMin) / 3,
                             width,
                             scene.c.re,
                             scene.c.im,
                             0};
        RowWork work = {counts.data(), exitRe.data(), exitIm.data(), values.data(), 0, 0, 0, 0};
        kernel(row, work, out.data());
        for (int col = 0; col < width; ++col) {
          const EscapeResult expected = EscapeIterate(row.re[col], row.im, row.cRe, row.cIm);
          ASSERT_EQ(counts[col], expected.count) << "column " << col;
          ASSERT_EQ(Bits(exitRe[col]), Bits(expected.x)) << "column " << col;
          ASSERT_EQ(Bits(exitIm[col]), Bits(expected.y)) << "column " << col;
        }
      }
    }
  }
}

TEST_F(KernelsTest, EscapeAngleAtTheEdgeOfEveryIndexIsTheScalarOne) {
  // Points that escape at once exit where they start, so y / x can be put
  // right at each edge between two indices, a few steps of x either side,
  // where an atan that is only close would give the wrong index; and on the
  // real axis (index 64 exactly), far out and very close to the imaginary axis.
  std::vector<double> re;
  for (int k = 1; k < 128; ++k) {
    if (k == 64) continue;
    const double edge = 16.0 / std::tan(k * kPiOver128 - kHalfPi);
    double below = edge, above = edge;
    re.push_back(edge);
    for (int step = 0; step < 3; ++step) {
      below = std::nextafter(below, -kInf);
      above = std::nextafter(above, kInf);
      re.push_back(below);
      re.push_back(above);
    }
  }
  re.insert(re.end(), {1e300, -1e300, 2e-6, -2e-6, 1.5e-6, 1e-5, 0.0, -0.0});
  for (const Isa isa : VectorIsas()) {
    const RowKernel kernel = kColoringAlgorithms[kEscapeAngle].kernels[static_cast<int>(isa)];
    for (const double im : {16.0, -16.0, 0.0, 1e-300}) {
      SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / im " + std::to_string(im));
      std::vector<double> row = re;
      if (im == 0.0) {
        for (double& x : row) x = x < 0 ? x - 3 : x + 3;  // escaping on the real axis
      }
      const int width = static_cast<int>(row.size());
      std::vector<std::uint8_t> counts(width), expected(width), actual(width);
      std::vector<double> exitRe(width), exitIm(width), values(width);
      const RowArgs args = {row.data(), im, width, 0.0, 0.0, 0};
      RowWork work = {counts.data(), exitRe.data(), exitIm.data(), values.data(), 0, 0, 0, 0};
      kColoringAlgorithms[kEscapeAngle].kernels[0](args, work, expected.data());
      kernel(args, work, actual.data());
      ASSERT_EQ(actual, expected);
    }
  }
}

TEST_F(KernelsTest, LargerPicturesMatchWithEveryOffset) {
  // Wide rows keep every block in flight busy and finish them out of order.
  const Scene& scene = kScenes[0];
  for (const Isa isa : VectorIsas()) {
    for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
      for (const std::int32_t offset : kOffsets) {
        SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + algorithm.name +
                     " / offset " + std::to_string(offset));
        const auto expected = Render(algorithm.kernels[0], scene, 161, 41, offset);
        ASSERT_EQ(Render(algorithm.kernels[static_cast<int>(isa)], scene, 161, 41, offset),
                  expected);
      }
    }
  }
}

TEST_F(KernelsTest, RoutinesRunTheChosenKernel) {
  // Through the routine contract, as the saver renders: the same picture for
  // every set, and one progress step per row.
  saverSettings.juliaConstant = {-0.74543, -0.11301};
  saverSettings.cycleOffset = 5;
  const int width = 37, height = 9;
  for (const ColoringAlgorithm& algorithm : kColoringAlgorithms) {
    ASSERT_TRUE(ChooseIsa(Isa::scalar));
    std::vector<std::uint8_t> expected(width * height);
    ColoringRoutineFor(algorithm.index)(width, height, 0.085, 0.24, -1.575, -1.1, expected.data());
    for (const Isa isa : VectorIsas()) {
      SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + algorithm.name);
      ASSERT_TRUE(ChooseIsa(isa));
      portable::ResetRecorders();
      std::vector<std::uint8_t> out(width * height + 1, 0xA5);
      ColoringRoutineFor(algorithm.index)(width, height, 0.085, 0.24, -1.575, -1.1, out.data());
      EXPECT_EQ(portable::progress.totalSteps, height);
      EXPECT_EQ(out.back(), 0xA5) << "wrote past width x height";
      out.pop_back();
      EXPECT_EQ(out, expected);
    }
  }
}

TEST_F(KernelsTest, CountKernelsMatchOnBothPlanes) {
  std::uint8_t bytes[MaxIterations + 1];
  std::uint32_t pixels[MaxIterations + 1];
  for (int n = 0; n <= MaxIterations; ++n) {
    bytes[n] = static_cast<std::uint8_t>(n * 3 + 1);
    pixels[n] = 0x01000000u * n + 0x00ABCDEFu;
  }
  for (const Isa isa : VectorIsas()) {
    for (const bool parameterPlane : {false, true}) {
      for (const Scene& scene : kScenes) {
        for (const int width : kWidths) {
          SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + scene.what +
                       (parameterPlane ? " / parameter plane" : "") + " / width " +
                       std::to_string(width));
          std::vector<double> scratch;
          const ViewWindow& v = scene.view;
          const CountArgs row = {RowRealParts(scratch, width, v.reMin, (v.reMax - v.reMin) / width),
                                 (v.imMin + v.imMax) / 2,
                                 width,
                                 scene.c.re,
                                 scene.c.im,
                                 parameterPlane};
          std::vector<std::uint8_t> expectedBytes(width), actualBytes(width);
          std::vector<std::uint32_t> expectedPixels(width), actualPixels(width);
          kScalarKernels.countBytes(row, bytes, expectedBytes.data());
          KernelsFor(isa).countBytes(row, bytes, actualBytes.data());
          kScalarKernels.countPixels(row, pixels, expectedPixels.data());
          KernelsFor(isa).countPixels(row, pixels, actualPixels.data());
          ASSERT_EQ(actualBytes, expectedBytes);
          ASSERT_EQ(actualPixels, expectedPixels);
        }
      }
    }
  }
}

// Rows made some other way than by repeated addition may hold a single NaN or
// infinity anywhere among finite points: a NaN stays inside to the limit
// under the scalar rule, so no lane of the row may run on unfrozen.
TEST_F(KernelsTest, ANonFinitePointAnywhereInARowMatches) {
  constexpr int kWidth = 19;
  std::uint8_t table[MaxIterations + 1];
  for (int n = 0; n <= MaxIterations; ++n) table[n] = static_cast<std::uint8_t>(n);
  for (const Isa isa : VectorIsas()) {
    for (const double odd : {kNaN, kInf, -kInf}) {
      for (int at = 0; at < kWidth; ++at) {
        SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / " + std::to_string(odd) +
                     " at " + std::to_string(at));
        std::vector<double> re(kWidth);
        for (int i = 0; i < kWidth; ++i) re[i] = -0.3 + 0.01 * i;
        re[at] = odd;
        const CountArgs row = {re.data(), 0.05, kWidth, -0.74543, -0.11301, false};
        std::vector<std::uint8_t> expected(kWidth), actual(kWidth);
        kScalarKernels.countBytes(row, table, expected.data());
        KernelsFor(isa).countBytes(row, table, actual.data());
        ASSERT_EQ(actual, expected);
      }
    }
  }
}

// Each way the vector kernels may colour indices: from the table of pairs,
// and, where the processor has VBMI, from the palette in registers.
std::vector<bool> PaletteWays() {
  std::vector<bool> ways = {false};
  if (ChoosePaletteInRegisters(true)) ways.push_back(true);
  return ways;
}

TEST_F(KernelsTest, CyclingAndRefreshMatchForEveryLength) {
  const Palette palette = testing_support::MarkedPalette();
  const bool found = PaletteInRegisters();
  for (const bool inRegisters : PaletteWays()) {
    ASSERT_TRUE(ChoosePaletteInRegisters(inRegisters));
    SCOPED_TRACE(inRegisters ? "palette in registers" : "table of pairs");
    for (const Isa isa : VectorIsas()) {
      // Lengths around every vector block (16, 32 and 64 bytes) and beyond.
      for (std::size_t count = 0; count <= 200; count += count < 70 ? 1 : 43) {
        for (const std::uint8_t step : {1, 255, 7}) {
          SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) + " / count " +
                       std::to_string(count) + " / step " + std::to_string(step));
          std::vector<std::uint8_t> expectedIndex(count), actualIndex(count);
          for (std::size_t i = 0; i < count; ++i) {
            expectedIndex[i] = actualIndex[i] = static_cast<std::uint8_t>(i * 37 + (i >> 3));
          }
          // One more pixel than indices: nothing may be written past the end.
          std::vector<std::uint32_t> expectedPixels(count + 1, 0xDEADBEEF);
          std::vector<std::uint32_t> actualPixels(count + 1, 0xDEADBEEF);
          kScalarKernels.cycle(expectedIndex.data(), expectedPixels.data(), count, step,
                               palette.data(), nullptr);
          const std::vector<std::uint8_t> before = actualIndex;
          KernelsFor(isa).cycle(actualIndex.data(), actualPixels.data(), count, step,
                                palette.data(), nullptr);
          ASSERT_EQ(actualIndex, expectedIndex);
          ASSERT_EQ(actualPixels, expectedPixels);

          // A surface that shows the image gets the same pixels, whether it is
          // aligned for streamed stores (64 bytes) or not, and nothing beyond them.
          for (const std::size_t misalignment : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE("surface misaligned by " + std::to_string(misalignment) + " pixels");
            std::vector<std::uint32_t> memory(count + 32, 0xDEADBEEF);
            std::size_t first = 0;
            while (reinterpret_cast<std::uintptr_t>(memory.data() + first) % 64 != 0) ++first;
            std::uint32_t* surface = memory.data() + first + misalignment;
            std::vector<std::uint8_t> index = before;
            std::fill(actualPixels.begin(), actualPixels.end(), 0xDEADBEEF);
            KernelsFor(isa).cycle(index.data(), actualPixels.data(), count, step, palette.data(),
                                  surface);
            ASSERT_EQ(index, expectedIndex);
            ASSERT_EQ(actualPixels, expectedPixels);
            ASSERT_TRUE(std::equal(surface, surface + count, expectedPixels.begin()));
            ASSERT_EQ(surface[count], 0xDEADBEEF);
          }
          // A surface that is the pixel image (a view shown from its own
          // memory) ends with the same pixels, written once, aligned or not.
          for (const std::size_t misalignment : {std::size_t{0}, std::size_t{1}}) {
            SCOPED_TRACE("pixel image as surface, misaligned by " + std::to_string(misalignment));
            std::vector<std::uint32_t> memory(count + 32, 0xDEADBEEF);
            std::size_t first = 0;
            while (reinterpret_cast<std::uintptr_t>(memory.data() + first) % 64 != 0) ++first;
            std::uint32_t* surface = memory.data() + first + misalignment;
            std::vector<std::uint8_t> index = before;
            KernelsFor(isa).cycle(index.data(), surface, count, step, palette.data(), surface);
            ASSERT_EQ(index, expectedIndex);
            ASSERT_TRUE(std::equal(surface, surface + count, expectedPixels.begin()));
            ASSERT_EQ(surface[count], 0xDEADBEEF);
          }

          std::fill(actualPixels.begin(), actualPixels.end(), 0xDEADBEEF);
          KernelsFor(isa).refresh(actualIndex.data(), actualPixels.data(), count, palette.data());
          ASSERT_EQ(actualPixels, expectedPixels);
        }
      }
    }
  }
  ChoosePaletteInRegisters(found);
}

// The vector kernels colour two neighbouring indices with one lookup in a table
// of every pair kept for the last palette, or from the palette in registers:
// every pair must give its two colours in order, and a new palette must never
// see the old one's.
TEST_F(KernelsTest, EveryPairOfIndicesTakesTheColoursOfTheCurrentPalette) {
  const bool found = PaletteInRegisters();
  for (const bool inRegisters : PaletteWays()) {
    ASSERT_TRUE(ChoosePaletteInRegisters(inRegisters));
    SCOPED_TRACE(inRegisters ? "palette in registers" : "table of pairs");
    const Palette marked = testing_support::MarkedPalette();
    Palette other = marked;
    std::reverse(other.begin(), other.end());
    other[17] ^= 0x00FFFFFFu;
    // All 65536 pairs at even positions, then runs of one index as a picture's
    // flat areas have (over whole vector blocks and across their edges), then
    // an odd tail.
    std::vector<std::uint8_t> start(2 * 65536);
    for (std::size_t k = 0; k < 65536; ++k) {
      start[2 * k] = static_cast<std::uint8_t>(k);
      start[2 * k + 1] = static_cast<std::uint8_t>(k >> 8);
    }
    for (int index = 0; index < 256; ++index) {
      start.insert(start.end(), 40 + index % 29, static_cast<std::uint8_t>(index));
    }
    start.insert(start.end(), {5, 6, 7});
    const Palette* const palettes[] = {&marked, &other, &marked};
    for (const Isa isa : VectorIsas()) {
      for (const Palette* palette : palettes) {
        SCOPED_TRACE(std::string(kIsaNames[static_cast<int>(isa)]) +
                     (palette == &marked ? " / marked" : " / other"));
        std::vector<std::uint8_t> expectedIndex = start, actualIndex = start;
        std::vector<std::uint32_t> expected(start.size()), actual(start.size());
        kScalarKernels.cycle(expectedIndex.data(), expected.data(), start.size(), 1,
                             palette->data(), nullptr);
        KernelsFor(isa).cycle(actualIndex.data(), actual.data(), start.size(), 1, palette->data(),
                              nullptr);
        ASSERT_EQ(actualIndex, expectedIndex);
        ASSERT_EQ(actual, expected);
        std::fill(actual.begin(), actual.end(), 0u);
        KernelsFor(isa).refresh(start.data(), actual.data(), start.size(), palette->data());
        kScalarKernels.refresh(start.data(), expected.data(), start.size(), palette->data());
        ASSERT_EQ(actual, expected);
      }
      // While the shared table is held (another thread's call), and after it was
      // given back, a call still colours with its own palette.
      std::vector<std::uint32_t> expected(start.size()), actual(start.size());
      kScalarKernels.refresh(start.data(), expected.data(), start.size(), other.data());
      {
        const ColourPairsLease held(marked.data());
        KernelsFor(isa).refresh(start.data(), actual.data(), start.size(), other.data());
        ASSERT_EQ(actual, expected);
      }
      ReleaseColourPairs();
      std::fill(actual.begin(), actual.end(), 0u);
      KernelsFor(isa).refresh(start.data(), actual.data(), start.size(), other.data());
      ASSERT_EQ(actual, expected);
    }
  }
  ChoosePaletteInRegisters(found);
}

// The AVX-512 Statistic kernel takes some of its square roots on the multiply
// and add ports; they must be the correctly rounded roots the square root
// instruction gives, also where rounding is closest: beside exact squares,
// beside the squares of midpoints between neighbouring doubles, at powers of
// two (where the ulp changes), at the ends of the range it computes itself,
// and for every kind of value it hands on.
TEST_F(KernelsTest, TheRootOnTheMultiplyPortsIsTheCorrectlyRoundedOne) {
  if (!IsaSupported(Isa::avx512)) GTEST_SKIP() << "no AVX-512 here";
  const auto bits = [](double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  };
  const auto fromBits = [](std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
  };
  std::vector<double> in;
  const auto around = [&](double v, int ulps) {
    for (int k = -ulps; k <= ulps; ++k) in.push_back(fromBits(bits(v) + k));
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;  // a fixed sequence: the same cases each run
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const std::uint64_t low = bits(0x1p-480), high = bits(0x1p480);
  for (int i = 0; i < 100000; ++i) {
    const double root = fromBits(low + next() % (high - low));
    around(root * root, 3);
    const double midpoint = root + std::nextafter(root, kInf);  // twice the midpoint
    around(0.25 * midpoint * midpoint, 3);
    in.push_back(fromBits(bits(0x1p-960) + next() % (bits(0x1p960) - bits(0x1p-960))));
    in.push_back(fromBits(bits(1.0) + next() % (bits(16.0) - bits(1.0))));
  }
  for (int e = -1074; e <= 1023; ++e) around(std::ldexp(1.0, e), 3);
  for (const double edge : {0x1p-960, 0x1p960}) around(edge, 8);
  for (const double v : {0.0, -0.0, 4.9e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
                         1.7976931348623157e308, kInf, -kInf, kNaN, -1.0, -4.9e-324}) {
    in.push_back(v);
  }
  std::vector<double> out(in.size());
  avx512::PortRoots(in.data(), out.data(), static_cast<int>(in.size()));
  int wrong = 0;
  for (std::size_t i = 0; i < in.size() && wrong < 10; ++i) {
    const double expected = std::sqrt(in[i]);
    const bool same = std::isnan(expected) ? std::isnan(out[i]) : bits(out[i]) == bits(expected);
    if (!same) {
      ++wrong;
      ADD_FAILURE() << std::hexfloat << "sqrt(" << in[i] << ") = " << expected << ", got "
                    << out[i];
    }
  }
}

// The processor decides whether the Statistic kernel takes some roots on the
// ports; both ways give the picture of the scalar rule, on every scene.
TEST_F(KernelsTest, StatisticIsTheSameWithTheRootsOnEitherUnit) {
  if (!IsaSupported(Isa::avx512)) GTEST_SKIP() << "no AVX-512 here";
  const ColoringAlgorithm& statistic = kColoringAlgorithms[kStatistic];
  const bool found = RootsOnPorts();
  for (const bool onPorts : {true, false}) {
    ChooseRootsOnPorts(onPorts);
    for (const Scene& scene : kScenes) {
      SCOPED_TRACE(std::string(onPorts ? "roots on the ports / " : "square root unit / ") +
                   scene.what);
      EXPECT_EQ(Render(statistic.kernels[static_cast<int>(Isa::avx512)], scene, 97, 23, 77),
                Render(statistic.kernels[0], scene, 97, 23, 77));
    }
  }
  ChooseRootsOnPorts(found);
}

TEST_F(KernelsTest, ChoosingAnInstructionSet) {
  // The best set is supported, scalar and SSE2 always are, and a set the
  // processor lacks is refused without changing the choice.
  EXPECT_TRUE(IsaSupported(BestIsa()));
  EXPECT_EQ(ActiveIsa(), BestIsa());
  EXPECT_TRUE(IsaSupported(Isa::scalar));
  EXPECT_TRUE(IsaSupported(Isa::sse2));
  ASSERT_TRUE(ChooseIsa(Isa::scalar));
  EXPECT_EQ(ActiveIsa(), Isa::scalar);
  EXPECT_EQ(&ActiveKernels(), &kScalarKernels);
  for (const Isa isa : {Isa::avx2, Isa::avx512}) {
    if (IsaSupported(isa)) continue;
    EXPECT_FALSE(ChooseIsa(isa));
    EXPECT_EQ(ActiveIsa(), Isa::scalar);
  }

  const struct {
    const char* name;
    bool known;
    Isa isa;
  } names[] = {
      {"scalar", true, Isa::scalar}, {"sse2", true, Isa::sse2},    {"avx2", true, Isa::avx2},
      {"avx512", true, Isa::avx512}, {"AVX2", false, Isa::scalar}, {"", false, Isa::scalar},
      {"avx", false, Isa::scalar},
  };
  for (const auto& test : names) {
    Isa isa = Isa::scalar;
    EXPECT_EQ(IsaFromName(test.name, isa), test.known) << test.name;
    if (test.known) {
      EXPECT_EQ(isa, test.isa) << test.name;
    }
  }
}

TEST_F(KernelsTest, TheTableListsTheAlgorithmsInOrder) {
  const char* const names[] = {"Escape Time",          "Escape Angle", "Distance Estimation",
                               "Curvature Estimation", "Statistic",    "Gaussian Integers",
                               "Finite Attractors"};
  for (int i = 0; i < kAlgorithmCount; ++i) {
    const ColoringAlgorithm& algorithm = kColoringAlgorithms[i];
    EXPECT_EQ(algorithm.index, i);
    EXPECT_STREQ(algorithm.name, names[i]);
    for (int isa = 0; isa < kIsaCount; ++isa) EXPECT_NE(algorithm.kernels[isa], nullptr);
  }
}

}  // namespace

// The page's SSE2 forms (web/sse2_wasm.h, put before this file as before the
// core's) against the results an x86 processor gives for the same inputs.
// Built by make web, run in Node.js by make test; prints each case that
// differs and exits 1 if any does.
#include <emmintrin.h>

#include <cstdint>
#include <cstdio>
#include <limits>

namespace {

struct TruncateCase {
  double a, b;
  std::int32_t want[4];
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int32_t kIndefinite = INT32_MIN;

// cvttpd2dq: toward zero; NaN, infinities and all outside 32 bits give
// 0x80000000, where a saturating conversion would give 0 or INT32_MAX.
const TruncateCase kTruncate[] = {
    {0.0, -0.0, {0, 0, 0, 0}},
    {1.9, -1.9, {1, -1, 0, 0}},
    {255.99999999999997, -1e-300, {255, 0, 0, 0}},
    {2147483647.9, -2147483647.9, {2147483647, -2147483647, 0, 0}},
    {-2147483648.0, -2147483648.9, {INT32_MIN, INT32_MIN, 0, 0}},
    {2147483648.0, -2147483649.0, {kIndefinite, kIndefinite, 0, 0}},
    {kNaN, -kNaN, {kIndefinite, kIndefinite, 0, 0}},
    {kInf, -kInf, {kIndefinite, kIndefinite, 0, 0}},
    {1e300, 7.5, {kIndefinite, 7, 0, 0}},
};

}  // namespace

int main() {
  int failed = 0;
  for (const TruncateCase& c : kTruncate) {
    std::int32_t got[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(got), _mm_cvttpd_epi32(_mm_setr_pd(c.a, c.b)));
    for (int lane = 0; lane < 4; ++lane) {
      if (got[lane] != c.want[lane]) {
        std::printf("_mm_cvttpd_epi32(%.17g, %.17g) lane %d: %d, want %d\n", c.a, c.b, lane,
                    got[lane], c.want[lane]);
        ++failed;
      }
    }
  }
  std::printf("%s: %zu truncation cases\n", failed ? "FAILED" : "ok",
              sizeof kTruncate / sizeof kTruncate[0]);
  return failed ? 1 : 0;
}

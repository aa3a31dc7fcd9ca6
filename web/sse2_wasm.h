// Put before every source of the page's core (-include): faster forms of the
// SSE2 intrinsics that Emscripten's SSE2 header emulates a lane at a time,
// each with the processor's own results, so that the kernels, compiled as
// they are, give the same bytes as natively.
#pragma once

#include <emmintrin.h>
#include <stdint.h>
#include <wasm_simd128.h>

// cvttpd2dq: each double truncated toward zero to 32 bits, and 0x80000000
// where it is NaN or outside the 32-bit range (the header's form goes through
// lrint, a call for each lane, and saturates those lanes instead); the upper
// two lanes 0.
static inline __m128i QuorvaneTruncatePd(__m128d a) {
  const v128_t v = (v128_t)a;
  const v128_t fits = wasm_v128_and(wasm_f64x2_gt(v, wasm_f64x2_splat(-2147483649.0)),
                                    wasm_f64x2_lt(v, wasm_f64x2_splat(2147483648.0)));
  // Each 64-bit answer onto the 32-bit lane it decides; the upper lanes keep the 0s.
  const v128_t keep = wasm_i32x4_shuffle(fits, wasm_i32x4_splat(-1), 0, 2, 4, 4);
  return (__m128i)wasm_v128_bitselect(wasm_i32x4_trunc_sat_f64x2_zero(v),
                                      wasm_i32x4_make(INT32_MIN, INT32_MIN, 0, 0), keep);
}
#define _mm_cvttpd_epi32 QuorvaneTruncatePd

// The AVX2 kernels: four lanes of doubles, the masks as all-ones lanes. Built
// with -mavx2 and run only where ActiveIsa() found AVX2 and its registers saved.
#include <immintrin.h>

#include <type_traits>

#include "kernels/colour_pairs.h"
#include "kernels/row_kernels.h"

namespace avx2 {
namespace {

struct V {
  static constexpr int kLanes = 4;
  static constexpr bool kFreeLanes = true;
  static constexpr int kChains = 4;  // measured best, though sixteen registers spill a little
  using D = __m256d;
  using M = __m256d;
  using N = __m256i;  // the lanes' counts as 64-bit integers

  static D Set(double v) { return _mm256_set1_pd(v); }
  static D Load(const double* p) { return _mm256_loadu_pd(p); }
  // Through a copy: no read past the row's end.
  static D LoadPart(const double* p, int count, double fill) {
    double lanes[kLanes] = {fill, fill, fill, fill};
    for (int i = 0; i < count; ++i) lanes[i] = p[i];
    return _mm256_loadu_pd(lanes);
  }
  static void Store(double* p, D v) { _mm256_storeu_pd(p, v); }
  static void StorePart(double* p, D v, int count) {
    double lanes[kLanes];
    _mm256_storeu_pd(lanes, v);
    for (int i = 0; i < count; ++i) p[i] = lanes[i];
  }
  static D Add(D a, D b) { return _mm256_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm256_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm256_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm256_div_pd(a, b); }
  static constexpr int kPortRootChains = 0;  // see the AVX-512 kernels
  static D PortRoot(D a) { return Sqrt(a); }
  static D Sqrt(D a) { return _mm256_sqrt_pd(a); }
  static D Min(D a, D b) { return _mm256_min_pd(a, b); }
  static D Abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
  // The first lanes bytes at p as doubles, 0 in the other lanes: read where
  // they lie, not through a copy the vector would have to wait for.
  static D CountBytesAsDouble(const std::uint8_t* p, int lanes) {
    std::uint32_t packed = 0;
    if (lanes == kLanes) {
      __builtin_memcpy(&packed, p, sizeof packed);
    } else {
      for (int i = 0; i < lanes; ++i) packed |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    }
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(packed))));
  }
  static M NotGreater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_NGT_UQ); }
  static M NotAbove(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static M Greater(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  static M Less(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M NoLanes() { return _mm256_setzero_pd(); }
  static M And(M a, M b) { return _mm256_and_pd(a, b); }
  static M Or(M a, M b) { return _mm256_or_pd(a, b); }
  static M AndNot(M a, M b) { return _mm256_andnot_pd(b, a); }
  static bool Any(M m) { return _mm256_movemask_pd(m) != 0; }
  static int Bits(M m) { return _mm256_movemask_pd(m); }
  static D Where(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }
  static D AddWhere(D x, M m, D a, D b) { return Where(m, Add(a, b), x); }
  // sum + b in the lanes of m. A lane outside m adds +0 instead, which leaves
  // every sum but -0 as it is; sums that start at +0 and add what is not
  // negative never are -0.
  static D AddSome(D sum, M m, D b) { return Add(sum, _mm256_and_pd(m, b)); }
  static N ZeroCounts() { return _mm256_setzero_si256(); }
  // A passing lane is all ones, -1 as an integer.
  static N CountWhere(N n, M m) { return _mm256_sub_epi64(n, _mm256_castpd_si256(m)); }
  static __m128i Low32(N n) {
    return _mm256_castsi256_si128(
        _mm256_permutevar8x32_epi32(n, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
  }
  static void StoreCounts(std::int32_t* out, N n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Low32(n));
  }
  static D CountsAsDouble(N n) { return _mm256_cvtepi32_pd(Low32(n)); }
  static M CountAbove(N n, int value) {
    return _mm256_castsi256_pd(_mm256_cmpgt_epi64(n, _mm256_set1_epi64x(value)));
  }
  // Lane i: steps[n_i kLanes + i], the lane's entry of the step at its count.
  static D AtCount(const double* steps, N n) {
    const __m256i index = _mm256_add_epi64(_mm256_slli_epi64(n, 2), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_i64gather_pd(steps, index, 8);
  }
  // Lane i: steps[(n_i - 1) kLanes + i], the lane's entry of the step before
  // its count, or 0 where the count is 0.
  static D BeforeCount(const double* steps, N n) {
    const __m256i index =
        _mm256_add_epi64(_mm256_slli_epi64(n, 2), _mm256_setr_epi64x(-4, -3, -2, -1));
    return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), steps, index, CountAbove(n, 0), 8);
  }
  // out[i] = table[count of lane i] for the first lanes lanes.
  static __m128i Gather(N n, const std::uint32_t* table) {
    return _mm256_i64gather_epi32(reinterpret_cast<const int*>(table), n, 4);
  }
  static void StoreLookup(std::uint8_t* out, N n, int lanes, const std::uint32_t* table) {
    const __m128i bytes = _mm_shuffle_epi8(
        Gather(n, table),
        _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const int packed = _mm_cvtsi128_si32(bytes);
    if (lanes == kLanes) {
      __builtin_memcpy(out, &packed, sizeof packed);
    } else {
      for (int i = 0; i < lanes; ++i) out[i] = static_cast<std::uint8_t>(packed >> (8 * i));
    }
  }
  static void StoreLookup(std::uint32_t* out, N n, int lanes, const std::uint32_t* table) {
    const __m128i values = Gather(n, table);
    if (lanes == kLanes) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
    } else {
      std::uint32_t lane[kLanes];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lane), values);
      for (int i = 0; i < lanes; ++i) out[i] = lane[i];
    }
  }
  using I = __m128i;  // truncated values, 32-bit
  static I Truncate(D v) { return _mm256_cvttpd_epi32(v); }
  // out[i] = the low byte of values[i] + offset.
  static void StoreIndexBytes(std::uint8_t* out, I values, std::int32_t offset, int lanes) {
    const __m128i indices = _mm_add_epi32(values, _mm_set1_epi32(offset));
    const int bytes = _mm_cvtsi128_si32(_mm_shuffle_epi8(
        indices, _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)));
    if (lanes == kLanes) {
      __builtin_memcpy(out, &bytes, sizeof bytes);
    } else {
      for (int i = 0; i < lanes; ++i) out[i] = static_cast<std::uint8_t>(bytes >> (8 * i));
    }
  }
  static void StoreTruncated(std::int32_t* out, D v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(v));
  }
};

// The cycling step's operations on 32 index bytes at a time.
struct P {
  static constexpr int kIndices = 32;
  using B = __m256i;
  static B Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void Store(std::uint8_t* p, B v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static B Add(B v, std::uint8_t step) {
    return _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(step)));
  }
  // The colours of 32 index bytes, from four gathered pairs at a time.
  static void Colours(const std::uint8_t* indices, const std::uint64_t* pairs,
                      std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 8) {
      const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels + i),
                          _mm256_i32gather_epi64(reinterpret_cast<const long long*>(pairs),
                                                 _mm_cvtepu16_epi32(words), 8));
    }
  }
  // The pixels of kIndices indices (128 bytes) from pixels into to; streamed:
  // to is 32-byte aligned, and the stores go past the caches.
  static void CopyPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 8) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i)));
    }
  }
  static void StreamPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 8) {
      _mm256_stream_si256(reinterpret_cast<__m256i*>(to + i),
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i)));
    }
  }
  // No palette in registers at this width: the pairs' table colours every block.
  static constexpr bool kRegisterPalette = false;
  template <int kCopy, bool kCycle>
  static std::size_t RegisterBlocks(std::uint8_t*, std::uint32_t*, std::size_t, std::uint8_t,
                                    const std::uint32_t*, std::uint32_t*) {
    return 0;
  }
};

}  // namespace

#include "kernels/vector_kernels.inc"

}  // namespace avx2

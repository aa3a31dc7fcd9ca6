// The SSE2 kernels, which every x86-64 processor runs: two lanes of doubles,
// the masks as all-ones lanes.
#include <emmintrin.h>

#include <cstring>
#include <type_traits>

#include "kernels/colour_pairs.h"
#include "kernels/row_kernels.h"

namespace sse2 {
namespace {

struct V {
  static constexpr int kLanes = 2;
  static constexpr int kChains = 3;
  static constexpr bool kFreeLanes = true;
  using D = __m128d;
  using M = __m128d;
  using N = __m128i;  // the lanes' counts as 64-bit integers

  static D Set(double v) { return _mm_set1_pd(v); }
  static D Load(const double* p) { return _mm_loadu_pd(p); }
  static D LoadPart(const double* p, int, double fill) { return _mm_setr_pd(p[0], fill); }
  static void Store(double* p, D v) { _mm_storeu_pd(p, v); }
  static void StorePart(double* p, D v, int) { _mm_storel_pd(p, v); }
  static D Add(D a, D b) { return _mm_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm_div_pd(a, b); }
  static constexpr int kPortRootChains = 0;  // see the AVX-512 kernels
  static D PortRoot(D a) { return Sqrt(a); }
  static D Sqrt(D a) { return _mm_sqrt_pd(a); }
  static D Min(D a, D b) { return _mm_min_pd(a, b); }
  static D Abs(D a) { return _mm_andnot_pd(_mm_set1_pd(-0.0), a); }
  // The first lanes bytes at p as doubles, 0 in the other lanes: read where
  // they lie, not through a copy the vector would have to wait for.
  static D CountBytesAsDouble(const std::uint8_t* p, int lanes) {
    return _mm_setr_pd(p[0], lanes > 1 ? p[1] : 0);
  }
  static M NotGreater(D a, D b) { return _mm_cmpngt_pd(a, b); }
  static M NotAbove(D a, D b) { return _mm_cmple_pd(a, b); }
  static M Greater(D a, D b) { return _mm_cmpgt_pd(a, b); }
  static M Less(D a, D b) { return _mm_cmplt_pd(a, b); }
  static M NoLanes() { return _mm_setzero_pd(); }
  static M And(M a, M b) { return _mm_and_pd(a, b); }
  static M Or(M a, M b) { return _mm_or_pd(a, b); }
  static M AndNot(M a, M b) { return _mm_andnot_pd(b, a); }
  static bool Any(M m) { return _mm_movemask_pd(m) != 0; }
  static int Bits(M m) { return _mm_movemask_pd(m); }
  static D Where(M m, D a, D b) { return _mm_or_pd(_mm_and_pd(m, a), _mm_andnot_pd(m, b)); }
  static D AddWhere(D x, M m, D a, D b) { return Where(m, Add(a, b), x); }
  // sum + b in the lanes of m. A lane outside m adds +0 instead, which leaves
  // every sum but -0 as it is; sums that start at +0 and add what is not
  // negative never are -0.
  static D AddSome(D sum, M m, D b) { return Add(sum, _mm_and_pd(m, b)); }
  static N ZeroCounts() { return _mm_setzero_si128(); }
  // A passing lane is all ones, -1 as an integer.
  static N CountWhere(N n, M m) { return _mm_sub_epi64(n, _mm_castpd_si128(m)); }
  static __m128i Low32(N n) { return _mm_shuffle_epi32(n, _MM_SHUFFLE(3, 1, 2, 0)); }
  static void StoreCounts(std::int32_t* out, N n) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), Low32(n));
  }
  static D CountsAsDouble(N n) { return _mm_cvtepi32_pd(Low32(n)); }
  // Counts fit their low halves: compared there, each answer spread over its lane.
  static M CountAbove(N n, int value) {
    return _mm_castsi128_pd(
        _mm_shuffle_epi32(_mm_cmpgt_epi32(n, _mm_set1_epi32(value)), _MM_SHUFFLE(2, 2, 0, 0)));
  }
  // Lane i: steps[n_i kLanes + i], the lane's entry of the step at its count.
  static D AtCount(const double* steps, N n) {
    std::int32_t counts[kLanes];
    StoreCounts(counts, n);
    return _mm_setr_pd(steps[counts[0] * kLanes], steps[counts[1] * kLanes + 1]);
  }
  // Lane i: steps[(n_i - 1) kLanes + i], the lane's entry of the step before
  // its count, or 0 where the count is 0.
  static D BeforeCount(const double* steps, N n) {
    std::int32_t counts[kLanes];
    StoreCounts(counts, n);
    return _mm_setr_pd(counts[0] > 0 ? steps[(counts[0] - 1) * kLanes] : 0.0,
                       counts[1] > 0 ? steps[(counts[1] - 1) * kLanes + 1] : 0.0);
  }
  // out[i] = table[count of lane i] for the first lanes lanes.
  template <typename Out>
  static void StoreLookup(Out* out, N n, int lanes, const std::uint32_t* table) {
    std::int32_t counts[kLanes];
    StoreCounts(counts, n);
    for (int i = 0; i < lanes; ++i) out[i] = static_cast<Out>(table[counts[i]]);
  }
  using I = __m128i;  // truncated values, 32-bit, in the low two lanes
  static I Truncate(D v) { return _mm_cvttpd_epi32(v); }
  // out[i] = the low byte of values[i] + offset.
  static void StoreIndexBytes(std::uint8_t* out, I values, std::int32_t offset, int lanes) {
    std::int32_t lane[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lane),
                     _mm_add_epi32(values, _mm_set1_epi32(offset)));
    for (int i = 0; i < lanes; ++i) out[i] = static_cast<std::uint8_t>(lane[i]);
  }
  static void StoreTruncated(std::int32_t* out, D v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(v));
  }
};

// The cycling step's operations on 16 index bytes at a time; the colours two by two.
struct P {
  static constexpr int kIndices = 16;
  using B = __m128i;
  static B Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void Store(std::uint8_t* p, B v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static B Add(B v, std::uint8_t step) {
    return _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(step)));
  }
  static void Colours(const std::uint8_t* indices, const std::uint64_t* pairs,
                      std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 2) {
      const std::uint64_t two = pairs[indices[i] | indices[i + 1] << 8];
      std::memcpy(pixels + i, &two, sizeof two);
    }
  }
  // The pixels of kIndices indices (64 bytes) from pixels into to; streamed:
  // to is 16-byte aligned, and the stores go past the caches.
  static void CopyPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)));
    }
  }
  static void StreamPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)));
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

}  // namespace sse2

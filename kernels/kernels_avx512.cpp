// The AVX-512 kernels (F, VL, DQ, BW): eight lanes of doubles, the masks in
// mask registers. Built with those flags and run only where ActiveIsa() found them.
// GCC 12's AVX-512 headers make their "undefined" vectors from themselves,
// which its own uninitialised-use warning then reports at -O2 (fixed in GCC 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <type_traits>

#include "kernels/colour_pairs.h"
#include "kernels/row_kernels.h"

namespace avx512 {
namespace {

struct V {
  static constexpr int kLanes = 8;
  static constexpr int kChains = 6;
  static constexpr bool kFreeLanes = false;
  using D = __m512d;
  using M = __mmask8;
  using N = __m256i;  // the lanes' counts as 32-bit integers

  static D Set(double v) { return _mm512_set1_pd(v); }
  static M PartMask(int count) { return static_cast<M>((1u << count) - 1); }
  static D Load(const double* p) { return _mm512_loadu_pd(p); }
  static D LoadPart(const double* p, int count, double fill) {
    return _mm512_mask_loadu_pd(Set(fill), PartMask(count), p);
  }
  static void Store(double* p, D v) { _mm512_storeu_pd(p, v); }
  static void StorePart(double* p, D v, int count) { _mm512_mask_storeu_pd(p, PartMask(count), v); }
  static D Add(D a, D b) { return _mm512_add_pd(a, b); }
  static D Sub(D a, D b) { return _mm512_sub_pd(a, b); }
  static D Mul(D a, D b) { return _mm512_mul_pd(a, b); }
  static D Div(D a, D b) { return _mm512_div_pd(a, b); }
  static D Sqrt(D a) { return _mm512_sqrt_pd(a); }
  // The square root unit takes a vector of eight only every few cycles, so
  // this many chains of a square root per step take theirs on the multiply
  // and add ports (PortRoot) instead: the two kinds of work overlap. Where
  // the unit keeps up (RootsOnPorts() false), every chain takes Sqrt.
  static constexpr int kPortRootChains = 3;
  // sqrt(x) correctly rounded (to nearest, the rounding the program runs
  // with), as Sqrt gives it, from multiplies and adds.
  // The reciprocal root estimate (relative error below 2^-14), one Newton
  // step of root and half reciprocal root together (about 2^-27) and a last
  // step on the exact residual x - y^2 put y within an ulp of the root. The
  // residual of that y then says whether the root lies nearer to y or to one
  // of its neighbours. The residuals and the products they are compared with
  // are exact for x in [2^-960, 2^960]; any other lane (0, subnormal, huge,
  // infinite, NaN) takes Sqrt.
  static D PortRoot(D x) {
    const D half = Set(0.5);
    const D r = _mm512_rsqrt14_pd(x);
    D y = Mul(x, r);
    D h = Mul(half, r);
    const D t = _mm512_fnmadd_pd(y, h, half);
    y = _mm512_fmadd_pd(y, t, y);
    h = _mm512_fmadd_pd(h, t, h);
    y = _mm512_fmadd_pd(_mm512_fnmadd_pd(y, y, x), h, y);
    const __m512i bits = _mm512_castpd_si512(y);
    const D up = _mm512_castsi512_pd(_mm512_add_epi64(bits, _mm512_set1_epi64(1)));
    const D down = _mm512_castsi512_pd(_mm512_sub_epi64(bits, _mm512_set1_epi64(1)));
    // x - y^2 against y times the distance to each neighbour: both are whole
    // multiples of the square of y's ulp, so no midpoint case is left over.
    const D residual = _mm512_fnmadd_pd(y, y, x);
    const M below = _mm512_cmp_pd_mask(residual, Mul(y, Sub(up, y)), _CMP_GT_OQ);
    const M above = _mm512_cmp_pd_mask(residual, Mul(y, Sub(down, y)), _CMP_LE_OQ);
    y = _mm512_mask_mov_pd(_mm512_mask_mov_pd(y, below, up), above, down);
    const M inRange = static_cast<M>(_mm512_cmp_pd_mask(x, Set(0x1p-960), _CMP_GE_OQ) &
                                     _mm512_cmp_pd_mask(x, Set(0x1p960), _CMP_LE_OQ));
    if (inRange != 0xFF) y = _mm512_mask_sqrt_pd(y, static_cast<M>(~inRange), x);
    return y;
  }
  static D Min(D a, D b) { return _mm512_min_pd(a, b); }
  static D Abs(D a) { return _mm512_abs_pd(a); }
  // The first lanes bytes at p as doubles, 0 in the other lanes.
  static D CountBytesAsDouble(const std::uint8_t* p, int lanes) {
    return _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(_mm_maskz_loadu_epi8(PartMask(lanes), p)));
  }
  static M NotGreater(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_NGT_UQ); }
  static M NotAbove(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  static M Greater(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  static M Less(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
  static M NoLanes() { return 0; }
  static M And(M a, M b) { return a & b; }
  static M Or(M a, M b) { return a | b; }
  static M AndNot(M a, M b) { return a & static_cast<M>(~b); }
  static bool Any(M m) { return m != 0; }
  static int Bits(M m) { return m; }
  static D Where(M m, D a, D b) { return _mm512_mask_blend_pd(m, b, a); }
  static D AddWhere(D x, M m, D a, D b) { return _mm512_mask_add_pd(x, m, a, b); }
  // sum + b in the lanes of m.
  static D AddSome(D sum, M m, D b) { return _mm512_mask_add_pd(sum, m, sum, b); }
  static N ZeroCounts() { return _mm256_setzero_si256(); }
  static N CountWhere(N n, M m) { return _mm256_mask_sub_epi32(n, m, n, _mm256_set1_epi32(-1)); }
  static void StoreCounts(std::int32_t* out, N n) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), n);
  }
  static D CountsAsDouble(N n) { return _mm512_cvtepi32_pd(n); }
  static M CountAbove(N n, int value) {
    return _mm256_cmpgt_epi32_mask(n, _mm256_set1_epi32(value));
  }
  // Lane i: steps[n_i kLanes + i], the lane's entry of the step at its count.
  static D AtCount(const double* steps, N n) {
    const __m256i index =
        _mm256_add_epi32(_mm256_slli_epi32(n, 3), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm512_i32gather_pd(index, steps, 8);
  }
  // Lane i: steps[(n_i - 1) kLanes + i], the lane's entry of the step before
  // its count, or 0 where the count is 0.
  static D BeforeCount(const double* steps, N n) {
    const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(n, 3),
                                           _mm256_setr_epi32(-8, -7, -6, -5, -4, -3, -2, -1));
    return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), CountAbove(n, 0), index, steps, 8);
  }
  // out[i] = table[count of lane i] for the first lanes lanes.
  static __m256i Gather(N n, const std::uint32_t* table) {
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(table), n, 4);
  }
  static void StoreLookup(std::uint8_t* out, N n, int lanes, const std::uint32_t* table) {
    _mm_mask_storeu_epi8(out, PartMask(lanes), _mm256_cvtepi32_epi8(Gather(n, table)));
  }
  static void StoreLookup(std::uint32_t* out, N n, int lanes, const std::uint32_t* table) {
    _mm256_mask_storeu_epi32(out, PartMask(lanes), Gather(n, table));
  }
  using I = __m256i;  // truncated values, 32-bit
  static I Truncate(D v) { return _mm512_cvttpd_epi32(v); }
  // out[i] = the low byte of values[i] + offset.
  static void StoreIndexBytes(std::uint8_t* out, I values, std::int32_t offset, int lanes) {
    const __m256i indices = _mm256_add_epi32(values, _mm256_set1_epi32(offset));
    _mm_mask_storeu_epi8(out, PartMask(lanes), _mm256_cvtepi32_epi8(indices));
  }
  static void StoreTruncated(std::int32_t* out, D v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm512_cvttpd_epi32(v));
  }
};

// The cycling step's operations on 64 index bytes at a time.
struct P {
  static constexpr int kIndices = 64;
  using B = __m512i;
  static B Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  static void Store(std::uint8_t* p, B v) { _mm512_storeu_si512(p, v); }
  static B Add(B v, std::uint8_t step) {
    return _mm512_add_epi8(v, _mm512_set1_epi8(static_cast<char>(step)));
  }
  // The colours of 64 index bytes, sixteen at a time: from eight gathered
  // pairs, or, where all sixteen indices are one (most blocks of a picture
  // are), from that index's pair alone, without a gather.
  static void Colours(const std::uint8_t* indices, const std::uint64_t* pairs,
                      std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 16) {
      const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
      const __m128i first = _mm_broadcastb_epi8(words);
      __m512i colours;
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(words, first)) == 0xFFFF) {
        colours = _mm512_set1_epi64(static_cast<long long>(pairs[indices[i] * 257u]));
      } else {
        colours = _mm512_i32gather_epi64(_mm256_cvtepu16_epi32(words), pairs, 8);
      }
      _mm512_storeu_si512(pixels + i, colours);
    }
  }
  // The pixels of kIndices indices (256 bytes) from pixels into to; streamed:
  // to is 64-byte aligned, and the stores go past the caches.
  static void CopyPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 16)
      _mm512_storeu_si512(to + i, _mm512_loadu_si512(pixels + i));
  }
  static void StreamPixels(std::uint32_t* to, const std::uint32_t* pixels) {
    for (int i = 0; i < kIndices; i += 16) {
      _mm512_stream_si512(reinterpret_cast<__m512i*>(to + i), _mm512_loadu_si512(pixels + i));
    }
  }

  // With VBMI the palette fits in sixteen registers, as four planes (blue,
  // green, red, top byte) of four quarters: 64 indices take each plane's byte
  // by two two-register permutes and a blend on the index's top bit, and the
  // four planes interleave into 64 pixels. No table in memory, no gather.
  // The indices are first reordered so that the interleave, which works
  // within 128-bit lanes, gives the pixels in order. Every block of 64 from
  // the first: returns how many indices it coloured. kCopy as SurfaceCopy:
  // 0 none, 1 plain, 2 streamed (the surface then 64-byte aligned).
  static constexpr bool kRegisterPalette = true;
  template <int kCopy, bool kCycle>
  __attribute__((target("avx512vbmi"))) static std::size_t RegisterBlocks(
      std::uint8_t* index, std::uint32_t* pixels, std::size_t count, std::uint8_t step,
      const std::uint32_t* palette, std::uint32_t* surface) {
    alignas(64) std::uint8_t planes[4][256];
    for (int i = 0; i < 256; ++i) {
      for (int plane = 0; plane < 4; ++plane) {
        planes[plane][i] = static_cast<std::uint8_t>(palette[i] >> (8 * plane));
      }
    }
    __m512i table[4][4];
    for (int plane = 0; plane < 4; ++plane) {
      for (int quarter = 0; quarter < 4; ++quarter) {
        table[plane][quarter] = _mm512_load_si512(planes[plane] + 64 * quarter);
      }
    }
    // Byte 16 lane + 4 k + j of the reordered indices is pixel 16 k + 4 lane + j.
    alignas(64) std::uint8_t order[64];
    for (int lane = 0; lane < 4; ++lane) {
      for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j)
          order[16 * lane + 4 * k + j] = static_cast<std::uint8_t>(16 * k + 4 * lane + j);
      }
    }
    const __m512i reorder = _mm512_load_si512(order);
    const __m512i add = _mm512_set1_epi8(static_cast<char>(step));
    std::size_t i = 0;
    for (; i + kIndices <= count; i += kIndices) {
      __m512i indices = _mm512_loadu_si512(index + i);
      if (kCycle) {
        indices = _mm512_add_epi8(indices, add);
        _mm512_storeu_si512(index + i, indices);
      }
      const __m512i x = _mm512_permutexvar_epi8(reorder, indices);
      const __mmask64 upper = _mm512_movepi8_mask(x);
      __m512i bytes[4];
      for (int plane = 0; plane < 4; ++plane) {
        const __m512i lower = _mm512_permutex2var_epi8(table[plane][0], x, table[plane][1]);
        const __m512i higher = _mm512_permutex2var_epi8(table[plane][2], x, table[plane][3]);
        bytes[plane] = _mm512_mask_blend_epi8(upper, lower, higher);
      }
      const __m512i blueGreenLow = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
      const __m512i blueGreenHigh = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
      const __m512i redTopLow = _mm512_unpacklo_epi8(bytes[2], bytes[3]);
      const __m512i redTopHigh = _mm512_unpackhi_epi8(bytes[2], bytes[3]);
      const __m512i colours[4] = {_mm512_unpacklo_epi16(blueGreenLow, redTopLow),
                                  _mm512_unpackhi_epi16(blueGreenLow, redTopLow),
                                  _mm512_unpacklo_epi16(blueGreenHigh, redTopHigh),
                                  _mm512_unpackhi_epi16(blueGreenHigh, redTopHigh)};
      for (int k = 0; k < 4; ++k) {
        _mm512_storeu_si512(pixels + i + 16 * k, colours[k]);
        if (kCopy == 1) _mm512_storeu_si512(surface + i + 16 * k, colours[k]);
        if (kCopy == 2) {
          _mm512_stream_si512(reinterpret_cast<__m512i*>(surface + i + 16 * k), colours[k]);
        }
      }
    }
    return i;
  }
};

}  // namespace

#include "kernels/vector_kernels.inc"

void PortRoots(const double* in, double* out, int count) {
  for (int i = 0; i < count; i += V::kLanes) {
    const int lanes = count - i < V::kLanes ? count - i : V::kLanes;
    V::StorePart(out + i, V::PortRoot(V::LoadPart(in + i, lanes, 1.0)), lanes);
  }
}

}  // namespace avx512

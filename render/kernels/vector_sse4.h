#ifndef KEZ_RENDER_KERNELS_VECTOR_SSE4_H_
#define KEZ_RENDER_KERNELS_VECTOR_SSE4_H_

// The vector of render/kernels/window_vector.h for x86-64's 128-bit
// vectors with byte shuffles, SSSE3 and SSE4.1 (as every x86-64-v2 CPU
// has): 16 bytes, four to a window. Only the SSE4 kernel's file includes
// it.

#include <smmintrin.h>
#include <tmmintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace render::kernels {
namespace {

struct Vector {
  static constexpr int kSize = 16;
  // No Lookup64 nor Lookup256: from 16-byte shuffles they cost what they
  // save.
  static constexpr bool kWideLookups = false;
  __m128i v;
};

[[gnu::always_inline]] inline Vector Splat(unsigned char b) {
  return {_mm_set1_epi8(static_cast<char>(b))};
}

[[gnu::always_inline]] inline Vector Load(const unsigned char* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
[[gnu::always_inline]] inline void Store(unsigned char* out, Vector a) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), a.v);
}

// The 16 bytes at p.
[[gnu::always_inline]] inline Vector Repeat16(const unsigned char* p) { return Load(p); }

[[gnu::always_inline]] inline Vector Zero() { return {_mm_setzero_si128()}; }

[[gnu::always_inline]] inline Vector operator&(Vector a, Vector b) {
  return {_mm_and_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator|(Vector a, Vector b) {
  return {_mm_or_si128(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator^(Vector a, Vector b) {
  return {_mm_xor_si128(a.v, b.v)};
}
// b without the bits of a.
[[gnu::always_inline]] inline Vector AndNot(Vector a, Vector b) {
  return {_mm_andnot_si128(a.v, b.v)};
}

// 0xff in the lanes where a and b are equal, else 0.
[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) {
  return {_mm_cmpeq_epi8(a.v, b.v)};
}
// 0xff in the lanes where a is greater than b as signed bytes, else 0.
[[gnu::always_inline]] inline Vector GreaterSigned(Vector a, Vector b) {
  return {_mm_cmpgt_epi8(a.v, b.v)};
}

[[gnu::always_inline]] inline Vector Add(Vector a, Vector b) { return {_mm_add_epi8(a.v, b.v)}; }
// a - b in each lane, 0 where b is the greater.
[[gnu::always_inline]] inline Vector SubtractSaturated(Vector a, Vector b) {
  return {_mm_subs_epu8(a.v, b.v)};
}

// Each byte shifted by n bits; the n bits shifted in are unspecified (here
// those of the next or the last byte), for the caller to mask off.
template <int n>
[[gnu::always_inline]] inline Vector ShiftRight(Vector a) {
  return {_mm_srli_epi16(a.v, n)};
}
template <int n>
[[gnu::always_inline]] inline Vector ShiftLeft(Vector a) {
  return {_mm_slli_epi16(a.v, n)};
}

// In each lane, byte x of `table`, for x below 16; 0 where x has bit 7
// set. (Other x are not asked.)
[[gnu::always_inline]] inline Vector Lookup16(Vector table, Vector x) {
  return {_mm_shuffle_epi8(table.v, x.v)};
}

// In each lane, b where `choice` has bit 7 set, else a.
[[gnu::always_inline]] inline Vector SelectByTopBit(Vector choice, Vector a, Vector b) {
  return {_mm_blendv_epi8(a.v, b.v, choice.v)};
}

// Whether no lane of a has a bit set, or none of those of `bits`.
[[gnu::always_inline]] inline bool None(Vector a) { return _mm_testz_si128(a.v, a.v); }
[[gnu::always_inline]] inline bool None(Vector a, Vector bits) {
  return _mm_testz_si128(a.v, bits.v);
}

// Bit 7 of each lane of the window's chunks, lane i of chunk c at bit
// 16 c + i.
[[gnu::always_inline]] inline std::uint64_t TopBits(const std::array<Vector, 4>& chunks) {
  std::uint64_t bits = 0;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    bits |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(chunks[c].v))} << (16 * c);
  }
  return bits;
}

// Stores the lanes of a, b, c and d interleaved: a[i], b[i], c[i], d[i]
// at out + 4 i.
[[gnu::always_inline]] inline void StoreInterleaved(unsigned char* out, Vector a, Vector b,
                                                    Vector c, Vector d) {
  const __m128i ab_lo = _mm_unpacklo_epi8(a.v, b.v), ab_hi = _mm_unpackhi_epi8(a.v, b.v);
  const __m128i cd_lo = _mm_unpacklo_epi8(c.v, d.v), cd_hi = _mm_unpackhi_epi8(c.v, d.v);
  auto* to = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(to, _mm_unpacklo_epi16(ab_lo, cd_lo));
  _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(ab_lo, cd_lo));
  _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(ab_hi, cd_hi));
  _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(ab_hi, cd_hi));
}

}  // namespace
}  // namespace render::kernels

// Its masks are its lanes.
#include "render/kernels/lane_masks.h"

#endif  // KEZ_RENDER_KERNELS_VECTOR_SSE4_H_

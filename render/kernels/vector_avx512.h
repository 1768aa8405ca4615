#ifndef KEZ_RENDER_KERNELS_VECTOR_AVX512_H_
#define KEZ_RENDER_KERNELS_VECTOR_AVX512_H_

// The vector of render/kernels/window_vector.h for AVX-512 (F, BW, VBMI): 64
// bytes, a whole window, four lanes of 16 for the byte lookups. Compares
// give masks, which are turned into lanes of 0xff or 0 for the algorithm.
// Only the AVX-512 kernel's file includes it.

#include <immintrin.h>

#include <array>
#include <cstdint>

namespace render::kernels {
namespace {

struct Vector {
  static constexpr int kSize = 64;
  // Lookup64 and Lookup256 cost an instruction or three (VBMI's).
  static constexpr bool kWideLookups = true;
  __m512i v;
};

// A byte in every lane. The compiler is not told the value: where a call
// on a rare path clobbers the vector registers, it would otherwise make
// each constant again in every window, from a general register, rather
// than keep it (blocks ran 7 to 20 % faster so; AVX2's and SSE4's vectors
// measured no better with it).
[[gnu::always_inline]] inline Vector Splat(unsigned char b) {
  __m512i v = _mm512_set1_epi8(static_cast<char>(b));
  asm("" : "+v"(v));
  return {v};
}

[[gnu::always_inline]] inline Vector Load(const unsigned char* p) {
  return {_mm512_loadu_si512(p)};
}
[[gnu::always_inline]] inline void Store(unsigned char* out, Vector a) {
  _mm512_storeu_si512(out, a.v);
}

// The 16 bytes at p in each lane of 16.
[[gnu::always_inline]] inline Vector Repeat16(const unsigned char* p) {
  // The zero-masked forms: GCC 12 warns of the plain ones' undefined start.
  return {
      _mm512_maskz_broadcast_i32x4(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
}

[[gnu::always_inline]] inline Vector Zero() { return {_mm512_setzero_si512()}; }

[[gnu::always_inline]] inline Vector operator&(Vector a, Vector b) {
  return {_mm512_and_si512(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator|(Vector a, Vector b) {
  return {_mm512_or_si512(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator^(Vector a, Vector b) {
  return {_mm512_xor_si512(a.v, b.v)};
}
// b without the bits of a.
[[gnu::always_inline]] inline Vector AndNot(Vector a, Vector b) {
  return {_mm512_maskz_andnot_epi32(0xffff, a.v, b.v)};
}

// 0xff in the lanes where a and b are equal, else 0.
[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) {
  return {_mm512_movm_epi8(_mm512_cmpeq_epi8_mask(a.v, b.v))};
}
// 0xff in the lanes where a is greater than b as signed bytes, else 0.
[[gnu::always_inline]] inline Vector GreaterSigned(Vector a, Vector b) {
  return {_mm512_movm_epi8(_mm512_cmpgt_epi8_mask(a.v, b.v))};
}

[[gnu::always_inline]] inline Vector Add(Vector a, Vector b) { return {_mm512_add_epi8(a.v, b.v)}; }
// a - b in each lane, 0 where b is the greater.
[[gnu::always_inline]] inline Vector SubtractSaturated(Vector a, Vector b) {
  return {_mm512_subs_epu8(a.v, b.v)};
}

// Each byte shifted by n bits; the n bits shifted in are unspecified (here
// those of the next or the last byte), for the caller to mask off.
template <int n>
[[gnu::always_inline]] inline Vector ShiftRight(Vector a) {
  return {_mm512_srli_epi16(a.v, n)};
}
template <int n>
[[gnu::always_inline]] inline Vector ShiftLeft(Vector a) {
  return {_mm512_slli_epi16(a.v, n)};
}

// In each lane, byte x of its lane of 16 in `table`, for x below 16; 0
// where x has bit 7 set. (Other x are not asked.)
[[gnu::always_inline]] inline Vector Lookup16(Vector table, Vector x) {
  return {_mm512_shuffle_epi8(table.v, x.v)};
}

// In each lane, byte x of the 64 at `table` (x < 64).
[[gnu::always_inline]] inline Vector Lookup64(const unsigned char* table, Vector x) {
  return {_mm512_maskz_permutexvar_epi8(~__mmask64{0}, x.v, _mm512_loadu_si512(table))};
}
// In each lane, byte x of the 256 at `table`.
[[gnu::always_inline]] inline Vector Lookup256(const unsigned char* table, Vector x) {
  const __m512i low =
      _mm512_permutex2var_epi8(_mm512_loadu_si512(table), x.v, _mm512_loadu_si512(table + 64));
  const __m512i high = _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), x.v,
                                                _mm512_loadu_si512(table + 192));
  return {_mm512_mask_blend_epi8(_mm512_movepi8_mask(x.v), low, high)};
}

// In each lane, b where `choice` has bit 7 set, else a.
[[gnu::always_inline]] inline Vector SelectByTopBit(Vector choice, Vector a, Vector b) {
  return {_mm512_mask_blend_epi8(_mm512_movepi8_mask(choice.v), a.v, b.v)};
}

// A mask of lanes, as the algorithm holds what its compares find: a bit a
// lane, as the compares give it, so that what it combines and chooses by
// is never turned into lanes and back (most text ran 1.05 to 1.3 times as
// fast so).
struct Mask {
  __mmask64 bits;
};
// No lane.
[[gnu::always_inline]] inline Mask NoLanes() { return {0}; }
[[gnu::always_inline]] inline Mask operator&(Mask a, Mask b) { return {a.bits & b.bits}; }
[[gnu::always_inline]] inline Mask operator|(Mask a, Mask b) { return {a.bits | b.bits}; }
// b without the lanes of a.
[[gnu::always_inline]] inline Mask AndNot(Mask a, Mask b) { return {~a.bits & b.bits}; }
[[gnu::always_inline]] inline Mask EqualMask(Vector a, Vector b) {
  return {_mm512_cmpeq_epi8_mask(a.v, b.v)};
}
[[gnu::always_inline]] inline Mask GreaterSignedMask(Vector a, Vector b) {
  return {_mm512_cmpgt_epi8_mask(a.v, b.v)};
}
// The lanes whose byte is `first` or more, as unsigned bytes.
[[gnu::always_inline]] inline Mask AtLeastMask(Vector a, unsigned char first) {
  return {_mm512_cmpge_epu8_mask(a.v, Splat(first).v)};
}
// The lanes of a whose bit 7 is set.
[[gnu::always_inline]] inline Mask TopBitMask(Vector a) { return {_mm512_movepi8_mask(a.v)}; }
// The lanes of a that have the one bit set in each lane of `bit`.
[[gnu::always_inline]] inline Mask HasBitMask(Vector a, Vector bit) {
  return {_mm512_test_epi8_mask(a.v, bit.v)};
}
// Whether m holds no lane.
[[gnu::always_inline]] inline bool None(Mask m) { return m.bits == 0; }
// In each lane, b where m holds it, else a.
[[gnu::always_inline]] inline Vector Select(Mask m, Vector a, Vector b) {
  return {_mm512_mask_blend_epi8(m.bits, a.v, b.v)};
}
// The lanes of the window's one mask, lane i at bit i.
[[gnu::always_inline]] inline std::uint64_t TopBits(const std::array<Mask, 1>& masks) {
  return masks[0].bits;
}

// Whether no lane of a has a bit set, or none of those of `bits`.
[[gnu::always_inline]] inline bool None(Vector a) { return _mm512_test_epi64_mask(a.v, a.v) == 0; }
[[gnu::always_inline]] inline bool None(Vector a, Vector bits) {
  return _mm512_test_epi64_mask(a.v, bits.v) == 0;
}

// Bit 7 of each lane of the window, lane i at bit i.
[[gnu::always_inline]] inline std::uint64_t TopBits(const std::array<Vector, 1>& chunks) {
  return _mm512_movepi8_mask(chunks[0].v);
}

// Stores the lanes of a, b, c and d interleaved: a[i], b[i], c[i], d[i]
// at out + 4 i.
[[gnu::always_inline]] inline void StoreInterleaved(unsigned char* out, Vector a, Vector b,
                                                    Vector c, Vector d) {
  // Unpacking works in each lane of 16: q0 holds bytes 0..3 of each lane,
  // q1 4..7, q2 8..11, q3 12..15; lane k of the output is lane k / 4 of
  // q(k % 4).
  const __m512i ab_lo = _mm512_unpacklo_epi8(a.v, b.v), ab_hi = _mm512_unpackhi_epi8(a.v, b.v);
  const __m512i cd_lo = _mm512_unpacklo_epi8(c.v, d.v), cd_hi = _mm512_unpackhi_epi8(c.v, d.v);
  const __m512i q[4] = {_mm512_unpacklo_epi16(ab_lo, cd_lo), _mm512_unpackhi_epi16(ab_lo, cd_lo),
                        _mm512_unpacklo_epi16(ab_hi, cd_hi), _mm512_unpackhi_epi16(ab_hi, cd_hi)};
  for (int k = 0; k < 16; ++k) {
    alignas(64) __m128i lanes[4];
    _mm512_store_si512(lanes, q[k % 4]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), lanes[k / 4]);
  }
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_VECTOR_AVX512_H_

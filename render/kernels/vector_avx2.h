#ifndef KEZ_RENDER_KERNELS_VECTOR_AVX2_H_
#define KEZ_RENDER_KERNELS_VECTOR_AVX2_H_

// The vector of render/kernels/window_vector.h for AVX2: 32 bytes, two
// lanes of 16 for the byte lookups. Only the AVX2 kernel's file includes it.

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace render::kernels {
namespace {

struct Vector {
  static constexpr int kSize = 32;
  // No Lookup64 nor Lookup256: from 16-byte shuffles they cost what they
  // save.
  static constexpr bool kWideLookups = false;
  __m256i v;
};

// Every byte value, in order: a splat is broadcast from here.
constexpr std::array<unsigned char, 256> EveryByte() {
  std::array<unsigned char, 256> bytes{};
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<unsigned char>(b);
  return bytes;
}
alignas(64) inline constexpr std::array<unsigned char, 256> kEveryByte = EveryByte();

// A byte in every lane, broadcast from memory. The compiler is not told
// the value: where it runs out of vector registers it would otherwise make
// the constant again from a general register, three instructions each
// time, rather than take it from memory as an operand.
[[gnu::always_inline]] inline Vector Splat(unsigned char b) {
  const unsigned char* every_byte = kEveryByte.data();
  asm("" : "+r"(every_byte));
  return {_mm256_set1_epi8(static_cast<char>(every_byte[b]))};
}

[[gnu::always_inline]] inline Vector Load(const unsigned char* p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
}
[[gnu::always_inline]] inline void Store(unsigned char* out, Vector a) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), a.v);
}

// The 16 bytes at p in each lane of 16.
[[gnu::always_inline]] inline Vector Repeat16(const unsigned char* p) {
  return {_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
}

[[gnu::always_inline]] inline Vector Zero() { return {_mm256_setzero_si256()}; }

[[gnu::always_inline]] inline Vector operator&(Vector a, Vector b) {
  return {_mm256_and_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator|(Vector a, Vector b) {
  return {_mm256_or_si256(a.v, b.v)};
}
[[gnu::always_inline]] inline Vector operator^(Vector a, Vector b) {
  return {_mm256_xor_si256(a.v, b.v)};
}
// b without the bits of a.
[[gnu::always_inline]] inline Vector AndNot(Vector a, Vector b) {
  return {_mm256_andnot_si256(a.v, b.v)};
}

// 0xff in the lanes where a and b are equal, else 0.
[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) {
  return {_mm256_cmpeq_epi8(a.v, b.v)};
}
// 0xff in the lanes where a is greater than b as signed bytes, else 0.
[[gnu::always_inline]] inline Vector GreaterSigned(Vector a, Vector b) {
  return {_mm256_cmpgt_epi8(a.v, b.v)};
}

[[gnu::always_inline]] inline Vector Add(Vector a, Vector b) { return {_mm256_add_epi8(a.v, b.v)}; }
// a - b in each lane, 0 where b is the greater.
[[gnu::always_inline]] inline Vector SubtractSaturated(Vector a, Vector b) {
  return {_mm256_subs_epu8(a.v, b.v)};
}

// Each byte shifted by n bits; the n bits shifted in are unspecified (here
// those of the next or the last byte), for the caller to mask off.
template <int n>
[[gnu::always_inline]] inline Vector ShiftRight(Vector a) {
  return {_mm256_srli_epi16(a.v, n)};
}
template <int n>
[[gnu::always_inline]] inline Vector ShiftLeft(Vector a) {
  return {_mm256_slli_epi16(a.v, n)};
}

// In each lane, byte x of its lane of 16 in `table`, for x below 16; 0
// where x has bit 7 set. (Other x are not asked.)
[[gnu::always_inline]] inline Vector Lookup16(Vector table, Vector x) {
  return {_mm256_shuffle_epi8(table.v, x.v)};
}

// In each lane, b where `choice` has bit 7 set, else a.
[[gnu::always_inline]] inline Vector SelectByTopBit(Vector choice, Vector a, Vector b) {
  return {_mm256_blendv_epi8(a.v, b.v, choice.v)};
}

// Whether no lane of a has a bit set, or none of those of `bits`.
[[gnu::always_inline]] inline bool None(Vector a) { return _mm256_testz_si256(a.v, a.v); }
[[gnu::always_inline]] inline bool None(Vector a, Vector bits) {
  return _mm256_testz_si256(a.v, bits.v);
}

// Bit 7 of each lane of the window's chunks, lane i of chunk c at bit
// 32 c + i.
[[gnu::always_inline]] inline std::uint64_t TopBits(const std::array<Vector, 2>& chunks) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(chunks[0].v))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(chunks[1].v))} << 32;
}

// Stores the lanes of a, b, c and d interleaved: a[i], b[i], c[i], d[i]
// at out + 4 i.
[[gnu::always_inline]] inline void StoreInterleaved(unsigned char* out, Vector a, Vector b,
                                                    Vector c, Vector d) {
  // Unpacking works in each lane of 16: q0 holds lanes 0..3 and 16..19,
  // q1 4..7 and 20..23, q2 8..11 and 24..27, q3 12..15 and 28..31.
  const __m256i ab_lo = _mm256_unpacklo_epi8(a.v, b.v), ab_hi = _mm256_unpackhi_epi8(a.v, b.v);
  const __m256i cd_lo = _mm256_unpacklo_epi8(c.v, d.v), cd_hi = _mm256_unpackhi_epi8(c.v, d.v);
  const __m256i q0 = _mm256_unpacklo_epi16(ab_lo, cd_lo);
  const __m256i q1 = _mm256_unpackhi_epi16(ab_lo, cd_lo);
  const __m256i q2 = _mm256_unpacklo_epi16(ab_hi, cd_hi);
  const __m256i q3 = _mm256_unpackhi_epi16(ab_hi, cd_hi);
  auto* to = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(to, _mm256_permute2x128_si256(q0, q1, 0x20));
  _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
  _mm256_storeu_si256(to + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
  _mm256_storeu_si256(to + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
}

}  // namespace
}  // namespace render::kernels

// Its masks are its lanes.
#include "render/kernels/lane_masks.h"

#endif  // KEZ_RENDER_KERNELS_VECTOR_AVX2_H_

#ifndef KEZ_RENDER_KERNELS_VECTOR_NEON_H_
#define KEZ_RENDER_KERNELS_VECTOR_NEON_H_

// The vector of render/kernels/window_vector.h for aarch64's Advanced
// SIMD, which every aarch64 CPU has: 16 bytes, four to a window. Only the
// NEON kernel's file includes it.

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace render::kernels {
namespace {

struct Vector {
  static constexpr int kSize = 16;
  // Lookup64 and Lookup256 cost a lookup in four registers or four.
  static constexpr bool kWideLookups = true;
  uint8x16_t v;
};

[[gnu::always_inline]] inline Vector Splat(unsigned char b) { return {vdupq_n_u8(b)}; }

[[gnu::always_inline]] inline Vector Load(const unsigned char* p) { return {vld1q_u8(p)}; }
[[gnu::always_inline]] inline void Store(unsigned char* out, Vector a) { vst1q_u8(out, a.v); }

// The 16 bytes at p.
[[gnu::always_inline]] inline Vector Repeat16(const unsigned char* p) { return Load(p); }

[[gnu::always_inline]] inline Vector Zero() { return {vdupq_n_u8(0)}; }

[[gnu::always_inline]] inline Vector operator&(Vector a, Vector b) { return {vandq_u8(a.v, b.v)}; }
[[gnu::always_inline]] inline Vector operator|(Vector a, Vector b) { return {vorrq_u8(a.v, b.v)}; }
[[gnu::always_inline]] inline Vector operator^(Vector a, Vector b) { return {veorq_u8(a.v, b.v)}; }
// b without the bits of a.
[[gnu::always_inline]] inline Vector AndNot(Vector a, Vector b) { return {vbicq_u8(b.v, a.v)}; }

// 0xff in the lanes where a and b are equal, else 0.
[[gnu::always_inline]] inline Vector Equal(Vector a, Vector b) { return {vceqq_u8(a.v, b.v)}; }
// 0xff in the lanes where a is greater than b as signed bytes, else 0.
[[gnu::always_inline]] inline Vector GreaterSigned(Vector a, Vector b) {
  return {vcgtq_s8(vreinterpretq_s8_u8(a.v), vreinterpretq_s8_u8(b.v))};
}

[[gnu::always_inline]] inline Vector Add(Vector a, Vector b) { return {vaddq_u8(a.v, b.v)}; }
// a - b in each lane, 0 where b is the greater.
[[gnu::always_inline]] inline Vector SubtractSaturated(Vector a, Vector b) {
  return {vqsubq_u8(a.v, b.v)};
}

// Each byte shifted by n bits; the n bits shifted in are unspecified (here
// zeros), for the caller to mask off.
template <int n>
[[gnu::always_inline]] inline Vector ShiftRight(Vector a) {
  return {vshrq_n_u8(a.v, n)};
}
template <int n>
[[gnu::always_inline]] inline Vector ShiftLeft(Vector a) {
  return {vshlq_n_u8(a.v, n)};
}

// In each lane, byte x of `table`, for x below 16; 0 where x has bit 7
// set. (Other x are not asked.)
[[gnu::always_inline]] inline Vector Lookup16(Vector table, Vector x) {
  return {vqtbl1q_u8(table.v, x.v)};
}

// In each lane, byte x of the 64 at `table` (x < 64).
[[gnu::always_inline]] inline Vector Lookup64(const unsigned char* table, Vector x) {
  return {vqtbl4q_u8(vld1q_u8_x4(table), x.v)};
}
// In each lane, byte x of the 256 at `table`: each 64 by a lookup that
// leaves the lanes whose x, less their first, is past them.
[[gnu::always_inline]] inline Vector Lookup256(const unsigned char* table, Vector x) {
  uint8x16_t bytes = vqtbl4q_u8(vld1q_u8_x4(table), x.v);
  for (int k = 1; k < 4; ++k) {
    const uint8x16_t at = vsubq_u8(x.v, vdupq_n_u8(static_cast<std::uint8_t>(64 * k)));
    bytes = vqtbx4q_u8(bytes, vld1q_u8_x4(table + 64 * k), at);
  }
  return {bytes};
}

// 0xff in the lanes of a whose bit 7 is set, else 0.
[[gnu::always_inline]] inline uint8x16_t TopBitLanes(Vector a) {
  return vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(a.v), 7));
}

// In each lane, b where `choice` has bit 7 set, else a.
[[gnu::always_inline]] inline Vector SelectByTopBit(Vector choice, Vector a, Vector b) {
  return {vbslq_u8(TopBitLanes(choice), b.v, a.v)};
}

// Whether no lane of a has a bit set, or none of those of `bits`.
[[gnu::always_inline]] inline bool None(Vector a) { return vmaxvq_u8(a.v) == 0; }
[[gnu::always_inline]] inline bool None(Vector a, Vector bits) {
  return vmaxvq_u8(vandq_u8(a.v, bits.v)) == 0;
}

// Bit 7 of each lane of the window's chunks, lane i of chunk c at bit
// 16 c + i: each lane keeps its own bit of a byte, and pairwise additions
// gather them into the eight bytes of the mask, read a lane at a time so
// that byte order does not matter.
[[gnu::always_inline]] inline std::uint64_t TopBits(const std::array<Vector, 4>& chunks) {
  static constexpr unsigned char kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128,
                                             1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit = vld1q_u8(kBit);
  const auto bits = [&](std::size_t c) { return vandq_u8(TopBitLanes(chunks[c]), bit); };
  const uint8x16_t low = vpaddq_u8(bits(0), bits(1));
  const uint8x16_t high = vpaddq_u8(bits(2), bits(3));
  uint8x16_t sums = vpaddq_u8(low, high);
  sums = vpaddq_u8(sums, sums);
  std::uint64_t mask = 0;
  unsigned char bytes[16];
  vst1q_u8(bytes, sums);
  for (int k = 0; k < 8; ++k) mask |= std::uint64_t{bytes[k]} << (8 * k);
  return mask;
}

// Stores the lanes of a, b, c and d interleaved: a[i], b[i], c[i], d[i]
// at out + 4 i.
[[gnu::always_inline]] inline void StoreInterleaved(unsigned char* out, Vector a, Vector b,
                                                    Vector c, Vector d) {
  vst4q_u8(out, (uint8x16x4_t{{a.v, b.v, c.v, d.v}}));
}

}  // namespace
}  // namespace render::kernels

// Its masks are its lanes.
#include "render/kernels/lane_masks.h"

namespace render::kernels {
namespace {

// Of lane_masks.h's forms, those that take one instruction here where the
// general ones take two.
[[gnu::always_inline]] inline Mask AtLeastMask(Vector a, unsigned char first) {
  return {vcgeq_u8(a.v, Splat(first).v)};
}
[[gnu::always_inline]] inline Mask HasBitMask(Vector a, Vector bit) {
  return {vtstq_u8(a.v, bit.v)};
}
[[gnu::always_inline]] inline Vector Select(Mask m, Vector a, Vector b) {
  return {vbslq_u8(m.v, b.v, a.v)};
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_VECTOR_NEON_H_

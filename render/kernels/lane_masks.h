#ifndef KEZ_RENDER_KERNELS_LANE_MASKS_H_
#define KEZ_RENDER_KERNELS_LANE_MASKS_H_

// The masks of render/kernels/window_vector.h for a vector whose compares
// give lanes of 0xff or 0 (AVX2, SSE4, NEON): its masks are those lanes.
// Its header includes this after its own operations. AtLeastMask,
// HasBitMask and Select are templates here, so that where the vector's
// header defines one of them for Vector itself (NEON's forms of one
// instruction), that one is chosen.

namespace render::kernels {
namespace {

using Mask = Vector;

// No lane.
[[gnu::always_inline]] inline Mask NoLanes() { return Zero(); }

[[gnu::always_inline]] inline Mask EqualMask(Vector a, Vector b) { return Equal(a, b); }
[[gnu::always_inline]] inline Mask GreaterSignedMask(Vector a, Vector b) {
  return GreaterSigned(a, b);
}

// The lanes of a whose bit 7 is set.
[[gnu::always_inline]] inline Mask TopBitMask(Vector a) { return GreaterSigned(Zero(), a); }

// The lanes whose byte is `first` or more, as unsigned bytes: as signed
// bytes, each moved down by 0x80.
template <class V>
[[gnu::always_inline]] inline Mask AtLeastMask(V a, unsigned char first) {
  return GreaterSigned(a ^ Splat(0x80), Splat(static_cast<unsigned char>((first - 1) ^ 0x80)));
}

// The lanes of a that have the one bit set in each lane of `bit`.
template <class V>
[[gnu::always_inline]] inline Mask HasBitMask(V a, V bit) {
  return Equal(a & bit, bit);
}

// In each lane, b where m holds it, else a.
template <class V>
[[gnu::always_inline]] inline V Select(Mask m, V a, V b) {
  return SelectByTopBit(m, a, b);
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_LANE_MASKS_H_

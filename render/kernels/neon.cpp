// The verbatim kernel for aarch64's Advanced SIMD, which every aarch64 CPU
// has: a window is four 16-byte loads, and its high bytes are examined by
// the masks in integer code, as in the SSE2 kernel.

#include <arm_neon.h>

#include "render/kernels/escape_loop.h"
#include "render/kernels/window.h"

namespace render::kernels {
namespace {

uint8x16_t Load(const Byte* p) { return vld1q_u8(p); }

uint8x16_t Bytes(Byte b) { return vdupq_n_u8(b); }

// One bit for each lane of the four comparisons (each lane 0xff or 0),
// lane i of v[q] at bit 16 q + i: each lane keeps its own bit of a byte,
// and pairwise additions gather them into the eight bytes of the mask,
// read a lane at a time so that byte order does not matter.
std::uint64_t Bits(const uint8x16_t (&v)[4]) {
  static constexpr Byte kBit[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit = vld1q_u8(kBit);
  const uint8x16_t low = vpaddq_u8(vandq_u8(v[0], bit), vandq_u8(v[1], bit));
  const uint8x16_t high = vpaddq_u8(vandq_u8(v[2], bit), vandq_u8(v[3], bit));
  uint8x16_t sums = vpaddq_u8(low, high);
  sums = vpaddq_u8(sums, sums);
  std::uint64_t bits = 0;
  Byte bytes[16];
  vst1q_u8(bytes, sums);
  for (int k = 0; k < 8; ++k) bits |= std::uint64_t{bytes[k]} << (8 * k);
  return bits;
}

struct Isa {
  static Masks Classify(const Byte* p) {
    uint8x16_t special[4], high[4];
    for (int q = 0; q < 4; ++q) {
      const uint8x16_t v = Load(p + 16 * q);
      // Controls and DEL, the quote and the backslash.
      special[q] = vorrq_u8(vorrq_u8(vcltq_u8(v, Bytes(0x20)), vceqq_u8(v, Bytes(0x7f))),
                            vorrq_u8(vceqq_u8(v, Bytes('"')), vceqq_u8(v, Bytes('\\'))));
      high[q] = vcgeq_u8(v, Bytes(kFirstContinuation));
    }
    return {Bits(special), Bits(high)};
  }

  static HighMasks ClassifyHigh(const Byte* p) {
    uint8x16_t cont[4], three[4], four[4];
    for (int q = 0; q < 4; ++q) {
      const uint8x16_t v = Load(p + 16 * q);
      cont[q] = vandq_u8(vcgeq_u8(v, Bytes(kFirstContinuation)), vcltq_u8(v, Bytes(kFirstLead)));
      three[q] = vcgeq_u8(v, Bytes(kFirstThreeByteLead));
      four[q] = vcgeq_u8(v, Bytes(kFirstFourByteLead));
    }
    return {Bits(cont), Bits(three), Bits(four)};
  }
};

}  // namespace

namespace neon {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace neon
}  // namespace render::kernels

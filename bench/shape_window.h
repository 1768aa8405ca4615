#ifndef KEZ_BENCH_SHAPE_WINDOW_H_
#define KEZ_BENCH_SHAPE_WINDOW_H_

// A bound on what the width of a vector gives: the least vector code of a
// verbatim kernel's first question, written once over the Vector of the
// render/kernels/vector_*.h header that the file including this includes
// first. A window of 64 bytes at a time, it asks only whether the text is
// well-formed UTF-8 with no escaped ASCII, by the known three lookups of
// nibbles; never whether a character is printable, which is less than
// kez's job.

#include <cstddef>

#include "bench/utf8_tables.h"

namespace bench {
namespace {

using render::kernels::Vector;

// The lanes of the chunk at q (which has three bytes before it) that are
// escaped ASCII or disagree with the bytes before them, as bits 0..7.
[[gnu::always_inline]] inline Vector Wrong(const unsigned char* q) {
  using namespace render::kernels;
  const auto table = [](const char* t) {
    return Repeat16(reinterpret_cast<const unsigned char*>(t));
  };
  const Vector v = Load(q), one = Load(q - 1), low = Splat(0x0f);
  const Vector pairs = Lookup16(table(kFirstHigh), ShiftRight<4>(one) & low) &
                       Lookup16(table(kFirstLow), one & low) &
                       Lookup16(table(kSecondHigh), ShiftRight<4>(v) & low);
  const Vector must = (SubtractSaturated(Load(q - 2), Splat(kThirdFrom)) |
                       SubtractSaturated(Load(q - 3), Splat(kFourthFrom))) &
                      Splat(0x80);
  // Controls (up to 0x1f), DEL, the quote and the backslash.
  const Vector escaped = Equal(SubtractSaturated(v, Splat(0x1f)), Zero()) | Equal(v, Splat(0x7f)) |
                         Equal(v, Splat('"')) | Equal(v, Splat('\\'));
  return (must ^ pairs) | escaped;
}

// The offset of the first window of the n bytes at p (which has three
// bytes before it) that holds a byte Wrong refuses, or of the last bytes,
// fewer than a window, which it leaves.
inline std::size_t ShapeEnd(const unsigned char* p, std::size_t n) {
  constexpr std::size_t kWindow = 64;
  std::size_t at = 0;
  for (; at + kWindow <= n; at += kWindow) {
    Vector wrong = Wrong(p + at);
    // Not unrolled: GCC would interleave the chunks and keep 16-byte
    // vectors on the stack (0.8 times as fast so); 32-byte ones run alike.
#pragma GCC unroll 1
    for (std::size_t c = Vector::kSize; c < kWindow; c += Vector::kSize) {
      wrong = wrong | Wrong(p + at + c);
    }
    if (!None(wrong)) break;
  }
  return at;
}

}  // namespace
}  // namespace bench

#endif  // KEZ_BENCH_SHAPE_WINDOW_H_

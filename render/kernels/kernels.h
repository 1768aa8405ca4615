#ifndef KEZ_RENDER_KERNELS_KERNELS_H_
#define KEZ_RENDER_KERNELS_KERNELS_H_

#include <cstddef>
#include <span>
#include <string_view>

// The fast path of the literal form: how far from here a text is copied
// unchanged. The rules themselves live in render/rules.h. An
// implementation is a kernel, which answers only that question, on blocks,
// in code written for one kind of CPU, and an escaper compiled around it,
// which writes the whole escaped text: the verbatim runs the kernel finds
// and, between them, what the rules make of each character. The scalar
// implementation is the rules alone, a character at a time: the reference
// the others are held to, and what a CPU without a kernel runs.

namespace render::kernels {

// Returns the length of the longest prefix of the n bytes at p that the
// literal form copies verbatim: printable ASCII other than '"' and '\',
// and whole, well-formed, printable UTF-8 characters. It ends at a
// character boundary (or at n).
using Kernel = std::size_t (*)(const unsigned char* p, std::size_t n);

// The escaped contents of a text are at most this many times as long as
// the text: a byte becomes at most four ("\xff"), a character of two to
// four bytes at most ten ("\U0001fffe").
inline constexpr std::size_t kMaxGrowth = 4;
// An escaper stores in fixed-size moves, which may reach this far past the
// end of what it writes.
inline constexpr std::size_t kStoreReach = 64;

// The room an escaper needs for the contents of a text of `size` bytes.
constexpr std::size_t EscapedRoom(std::size_t size) { return kMaxGrowth * size + kStoreReach; }

// Writes the escaped contents of `text` (the literal form without its
// quotes) at `out`, which has EscapedRoom(text.size()) bytes, where the
// kernel has found its first `verbatim` bytes verbatim already; returns
// the end of what it wrote. The rules of the literal form around one
// kernel, compiled with it, so that asking the kernel costs no call.
using Escaper = char* (*)(std::string_view text, std::size_t verbatim, char* out);

struct Implementation {
  std::string_view name;  // "avx512", "avx2", "sse2", "neon" or "scalar"
  bool (*supported)();    // whether this CPU runs it
  Kernel kernel;
  Escaper escape;
};

// The scalar implementation, in render/kernels/scalar.cpp: the rules
// alone, the reference.
namespace scalar {
std::size_t Prefix(const unsigned char* p, std::size_t n);
char* Escape(std::string_view text, std::size_t verbatim, char* out);
}  // namespace scalar

// Every implementation built for this CPU family, the best first; the last
// is "scalar", which every CPU runs.
std::span<const Implementation> Implementations();

// The first of Implementations() that this CPU runs, chosen once.
const Implementation& Chosen();

}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_KERNELS_H_

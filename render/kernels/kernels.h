#ifndef KEZ_RENDER_KERNELS_KERNELS_H_
#define KEZ_RENDER_KERNELS_KERNELS_H_

#include <cstddef>
#include <span>
#include <string_view>

// The fast path of the literal form: how far from here a text is copied
// unchanged. The rules themselves live in render/rules.h; a kernel only
// answers this one question, on blocks, in code written for one kind of
// CPU, and hands everything else back. The scalar implementation is the
// rules alone, a character at a time: the reference the others are held
// to, and what a CPU without a kernel runs.

namespace render::kernels {

// Returns the length of the longest prefix of the n bytes at p that the
// literal form copies verbatim: printable ASCII other than '"' and '\',
// and whole, well-formed, printable UTF-8 characters. It ends at a
// character boundary (or at n).
using Kernel = std::size_t (*)(const unsigned char* p, std::size_t n);

// Where an escaper writes its output: write(context, bytes, n) appends n
// bytes.
struct Sink {
  void* context;
  void (*write)(void* context, const char* bytes, std::size_t n);
};

// Writes the escaped contents of `text` (the literal form without its
// quotes) to `sink`, where the kernel has found its first `verbatim` bytes
// verbatim already: the rules of the literal form around one kernel,
// compiled with it, so that asking the kernel costs no call.
using Escaper = void (*)(const Sink& sink, std::string_view text, std::size_t verbatim);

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
void Escape(const Sink& sink, std::string_view text, std::size_t verbatim);
}  // namespace scalar

// Every implementation built for this CPU family, the best first; the last
// is "scalar", which every CPU runs.
std::span<const Implementation> Implementations();

// The first of Implementations() that this CPU runs, chosen once.
const Implementation& Chosen();

}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_KERNELS_H_

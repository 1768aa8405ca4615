// The verbatim kernel for x86-64's 128-bit vectors with byte shuffles: the
// window algorithm of render/kernels/window_vector.h on vectors of 16
// bytes, for CPUs without AVX2 (many Atom-class ones still ship). Compiled
// with -mssse3 -msse4.1 -mpopcnt, as x86-64-v2 has them; run only where the
// CPU has all three.

#include "render/kernels/vector_sse4.h"
// The algorithm, compiled against the vector above.
#include "render/kernels/escape_loop.h"
#include "render/kernels/window_vector.h"

namespace render::kernels {
namespace {

struct Isa : ExaminesVector {};

}  // namespace

namespace sse4 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace sse4
}  // namespace render::kernels

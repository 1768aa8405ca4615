// The verbatim kernel for aarch64's Advanced SIMD, which every aarch64 CPU
// has: the window algorithm of render/kernels/window_vector.h on vectors of
// 16 bytes.

#include "render/kernels/vector_neon.h"
// The algorithm, compiled against the vector above.
#include "render/kernels/escape_loop.h"
#include "render/kernels/window_vector.h"

namespace render::kernels {
namespace {

struct Isa : ExaminesVector {};

}  // namespace

namespace neon {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace neon
}  // namespace render::kernels

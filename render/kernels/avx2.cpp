// The verbatim kernel for AVX2: the window algorithm of
// render/kernels/window_vector.h on vectors of 32 bytes. Compiled with
// -mavx2 and BMI1 and BMI2; run only where the CPU has all three.

#include "render/kernels/vector_avx2.h"
// The algorithm, compiled against the vector above.
#include "render/kernels/escape_loop.h"
#include "render/kernels/window_vector.h"

namespace render::kernels {
namespace {

struct Isa : ExaminesVector {};

}  // namespace

namespace avx2 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace avx2
}  // namespace render::kernels

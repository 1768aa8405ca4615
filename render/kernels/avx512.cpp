// The verbatim kernel for AVX-512 (F and BW): the window algorithm of
// render/kernels/window_vector.h on vectors of 64 bytes, a window each.
// Compiled with -mavx512f -mavx512bw and BMI1 and BMI2; run only where the
// CPU has them all.

#include "render/kernels/vector_avx512.h"
// The algorithm, compiled against the vector above.
#include "render/kernels/escape_loop.h"
#include "render/kernels/window_vector.h"

namespace render::kernels {
namespace {

struct Isa : ExaminesVector {};

}  // namespace

namespace avx512 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace avx512
}  // namespace render::kernels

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

// Each entry clears the upper halves of the vector registers as it
// returns, for the SSE code after it, which would otherwise wait on them.
// GCC does it only where it knows them dirty: it leaves out the vzeroupper
// before a call to a function that it knows keeps some vector registers
// (-fipa-ra), and then takes them as clear after it, so a window that
// called one returned with them dirty.
std::size_t Prefix(const unsigned char* p, std::size_t n) {
  const std::size_t verbatim = kernels::Prefix<Isa>(p, n);
  _mm256_zeroupper();
  return verbatim;
}

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  char* const end = kernels::Escape<Isa>(text, verbatim, out);
  _mm256_zeroupper();
  return end;
}

}  // namespace avx2
}  // namespace render::kernels

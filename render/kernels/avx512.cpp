// The verbatim kernel for AVX-512 (F, BW and VBMI): the window algorithm
// of render/kernels/window_vector.h on vectors of 64 bytes, a window each.
// Compiled with -mavx512f -mavx512bw -mavx512vbmi and BMI1 and BMI2; run
// only where the CPU has them all (from Ice Lake and Zen 4 on; the
// AVX-512 CPUs before them run the AVX2 kernel).

#include "render/kernels/vector_avx512.h"
// The algorithm, compiled against the vector above.
#include "render/kernels/escape_loop.h"
#include "render/kernels/window_vector.h"

namespace render::kernels {
namespace {

// A window's masks straight from its compares, which give masks here: the
// lanes of 0xff the algorithm's own classification makes cost more.
struct Isa : ExaminesVector {
  static Masks Classify(const Byte* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmple_epu8_mask(v, Splat(0x1f).v) | _mm512_cmpeq_epi8_mask(v, Splat(0x7f).v) |
                _mm512_cmpeq_epi8_mask(v, Splat('"').v) | _mm512_cmpeq_epi8_mask(v, Splat('\\').v),
            _mm512_cmpge_epu8_mask(v, Splat(kFirstContinuation).v)};
  }

  static HighMasks ClassifyHigh(const Byte* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmpge_epu8_mask(v, Splat(kFirstContinuation).v) &
                _mm512_cmplt_epu8_mask(v, Splat(kFirstLead).v),
            _mm512_cmpge_epu8_mask(v, Splat(kFirstThreeByteLead).v),
            _mm512_cmpge_epu8_mask(v, Splat(kFirstFourByteLead).v)};
  }
};

}  // namespace

namespace avx512 {

// Each entry clears the upper halves of the vector registers as it
// returns, as the AVX2 kernel's do, and for the same reason.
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

}  // namespace avx512
}  // namespace render::kernels

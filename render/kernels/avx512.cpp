// The verbatim kernel for AVX-512 (F and BW): a window is one 64-byte load,
// and comparisons give its masks directly; the table lookups are AVX2's,
// on halves. Compiled with -mavx512f -mavx512bw and BMI1 and BMI2; run only
// where the CPU has them all.

#include <immintrin.h>

#include "render/kernels/escape_loop.h"
#include "render/kernels/window.h"
#include "render/kernels/window_avx2.h"

namespace render::kernels {
namespace {

__m512i Bytes(unsigned char b) { return _mm512_set1_epi8(static_cast<char>(b)); }

struct Isa : ExaminesAvx2 {
  static Masks Classify(const Byte* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmple_epu8_mask(v, Bytes(0x1f)) | _mm512_cmpeq_epi8_mask(v, Bytes(0x7f)) |
                _mm512_cmpeq_epi8_mask(v, Bytes('"')) | _mm512_cmpeq_epi8_mask(v, Bytes('\\')),
            _mm512_cmpge_epu8_mask(v, Bytes(kFirstContinuation))};
  }

  static HighMasks ClassifyHigh(const Byte* p) {
    const __m512i v = _mm512_loadu_si512(p);
    return {_mm512_cmpge_epu8_mask(v, Bytes(kFirstContinuation)) &
                _mm512_cmplt_epu8_mask(v, Bytes(kFirstLead)),
            _mm512_cmpge_epu8_mask(v, Bytes(kFirstThreeByteLead)),
            _mm512_cmpge_epu8_mask(v, Bytes(kFirstFourByteLead))};
  }
};

}  // namespace

namespace avx512 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace avx512
}  // namespace render::kernels

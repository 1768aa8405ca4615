// The verbatim kernel for AVX2: a window is two 32-byte loads. Compiled
// with -mavx2 and BMI1 and BMI2; run only where the CPU has all three.

#include <immintrin.h>

#include "render/kernels/escape_loop.h"
#include "render/kernels/window.h"
#include "render/kernels/window_avx2.h"

namespace render::kernels {
namespace {

// As in the SSE2 kernel, on halves of the window.
struct Isa : ExaminesAvx2 {
  // Bytes that are special or high: see the SSE2 kernel.
  static __m256i Marked(__m256i v) {
    return _mm256_or_si256(_mm256_cmpgt_epi8(Bytes32(0x21), _mm256_add_epi8(v, Bytes32(1))),
                           _mm256_or_si256(Equal(v, '"'), Equal(v, '\\')));
  }

  static Masks Classify(const Byte* p) {
    const __m256i low = Load32(p), high = Load32(p + 32);
    const __m256i marked_low = Marked(low), marked_high = Marked(high);
    const __m256i marked = _mm256_or_si256(marked_low, marked_high);
    if (_mm256_testz_si256(marked, marked)) return {0, 0};
    const std::uint64_t high_bits = Bits64(low, high);
    return {Bits64(marked_low, marked_high) & ~high_bits, high_bits};
  }

  static HighMasks ClassifyHigh(const Byte* p) {
    const __m256i low = Load32(p), high = Load32(p + 32);
    return {Bits64(Continuations(low), Continuations(high)),
            Bits64(AtLeast(low, kFirstThreeByteLead), AtLeast(high, kFirstThreeByteLead)),
            Bits64(AtLeast(low, kFirstFourByteLead), AtLeast(high, kFirstFourByteLead))};
  }
};

}  // namespace

namespace avx2 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace avx2
}  // namespace render::kernels

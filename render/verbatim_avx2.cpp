// The verbatim kernel for AVX2: a window is two 32-byte loads. Compiled
// with -mavx2; run only where the CPU has it.

#include <immintrin.h>

#include "render/escaper.h"
#include "render/verbatim_window.h"
#include "render/verbatim_window_avx2.h"

namespace render::verbatim {
namespace {

std::uint64_t Bits(__m256i marked) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(marked));
}

__m256i Load(const Byte* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

// As in the SSE2 kernel, on halves of the window.
struct Isa {
  // Bytes that are special or high: see the SSE2 kernel.
  static __m256i Marked(__m256i v) {
    return _mm256_or_si256(
        _mm256_cmpgt_epi8(_mm256_set1_epi8(0x21), _mm256_add_epi8(v, _mm256_set1_epi8(1))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\'))));
  }

  static Masks Classify(const Byte* p) {
    const __m256i low = Load(p), high = Load(p + 32);
    const __m256i marked_low = Marked(low), marked_high = Marked(high);
    const __m256i marked = _mm256_or_si256(marked_low, marked_high);
    if (_mm256_testz_si256(marked, marked)) return {0, 0};
    const std::uint64_t high_bits = Bits(low) | Bits(high) << 32;
    return {(Bits(marked_low) | Bits(marked_high) << 32) & ~high_bits, high_bits};
  }

  [[gnu::always_inline]] static int End(const Byte* p) { return verbatim::End(p); }
};

}  // namespace

std::size_t Avx2Prefix(const unsigned char* p, std::size_t n) { return Prefix<Isa>(p, n); }

void Avx2Escape(const Sink& sink, std::string_view text) { Escape<Isa>(sink, text); }

}  // namespace render::verbatim

// The verbatim kernel for x86-64's baseline, SSE2: a window is four 16-byte
// loads.

#include <emmintrin.h>

#include "render/kernels/escape_loop.h"
#include "render/kernels/window.h"

namespace render::kernels {
namespace {

std::uint64_t Bits(__m128i marked) { return static_cast<unsigned>(_mm_movemask_epi8(marked)); }

__m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The masks of each sixteen bytes, shifted into place.
struct Isa {
  static Masks Classify(const Byte* p) {
    std::uint64_t marked = 0, high = 0;
    for (int q = 0; q < 4; ++q) {
      const __m128i v = Load(p + 16 * q);
      // Special or high in three tests: as signed bytes, v + 1 is below
      // 0x21 for the controls (1..0x20), DEL (0x80) and the high bytes
      // (0x81..0xff, and 0 for 0xff); the quote and the backslash are
      // compared for.
      const __m128i special_or_high =
          _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(1)), _mm_set1_epi8(0x21)),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      marked |= Bits(special_or_high) << (16 * q);
      high |= Bits(v) << (16 * q);
    }
    return {marked & ~high, high};
  }

  [[gnu::always_inline]] static HighMasks ClassifyHigh(const Byte* p) {
    HighMasks h = {0, 0, 0};
    for (int q = 0; q < 4; ++q) {
      const __m128i v = Load(p + 16 * q);
      // As signed bytes, continuations are below the first lead; leads of
      // three and four bytes are above the byte before theirs, as ASCII is.
      const auto signed_byte = [](Byte b) { return _mm_set1_epi8(static_cast<char>(b)); };
      const std::uint64_t high = Bits(v);
      h.cont |= Bits(_mm_cmplt_epi8(v, signed_byte(kFirstLead))) << (16 * q);
      h.three |= (high & Bits(_mm_cmpgt_epi8(v, signed_byte(kFirstThreeByteLead - 1)))) << (16 * q);
      h.four |= (high & Bits(_mm_cmpgt_epi8(v, signed_byte(kFirstFourByteLead - 1)))) << (16 * q);
    }
    return h;
  }
};

}  // namespace

namespace sse2 {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return kernels::Prefix<Isa>(p, n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  return kernels::Escape<Isa>(text, verbatim, out);
}

}  // namespace sse2
}  // namespace render::kernels

// The verbatim kernel for x86-64's baseline, SSE2: a window is four 16-byte
// loads.

#include <emmintrin.h>

#include "render/escaper.h"
#include "render/verbatim_window.h"

namespace render::verbatim {
namespace {

std::uint64_t Bits(__m128i marked) { return static_cast<unsigned>(_mm_movemask_epi8(marked)); }

__m128i Load(const Byte* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The masks of each sixteen bytes, shifted into place.
struct Isa {
  static Masks Classify(const Byte* p) {
    Masks m = {0, 0};
    for (int q = 0; q < 4; ++q) {
      const __m128i v = Load(p + 16 * q);
      // Unsigned v <= 0x1f, DEL, the quote and the backslash.
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1f)), v),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7f))),
                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
      m.special |= Bits(special) << (16 * q);
      m.high |= Bits(v) << (16 * q);
      // A run that ends in plain ASCII here needs no more of the window.
      if (EndsInAscii(m)) break;
    }
    return m;
  }

  static HighMasks ClassifyHigh(const Byte* p) {
    HighMasks h = {0, 0, 0, 0};  // no table lookups without PSHUFB
    for (int q = 0; q < 4; ++q) {
      const __m128i v = Load(p + 16 * q);
      // As signed bytes, continuations are below -64 (0xc0); leads of three
      // and four bytes are above -33 (0xdf) and -17 (0xef), as ASCII is.
      const std::uint64_t high = Bits(v);
      h.cont |= Bits(_mm_cmplt_epi8(v, _mm_set1_epi8(-64))) << (16 * q);
      h.three |= (high & Bits(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)))) << (16 * q);
      h.four |= (high & Bits(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)))) << (16 * q);
    }
    return h;
  }
};

}  // namespace

std::size_t Sse2Prefix(const unsigned char* p, std::size_t n) { return Prefix<Isa>(p, n); }

void Sse2Escape(const Sink& sink, std::string_view text) { Escape<Isa>(sink, text); }

}  // namespace render::verbatim

#ifndef KEZ_RENDER_KERNELS_WINDOW_AVX2_H_
#define KEZ_RENDER_KERNELS_WINDOW_AVX2_H_

// A window examined whole with AVX2, for the AVX2 and AVX-512 kernels. Like
// render/kernels/window.h, it is compiled in each of them, with internal
// linkage.
//
// Each half of a window is judged in one pass with no branches: escaped
// ASCII, the shape of the characters (whether each byte is a continuation
// byte exactly where a lead before it asks for one), and byte shuffles
// that vouch for leads whose every character is printable (CJK
// ideographs, Hangul, Cyrillic, most Latin) and for the 512 code points
// that a three-byte lead and its second byte's top bits leave open. The
// leads they leave are looked up, still 32 at a time and each table only
// where some lead needs it. Four three-byte leads (E1, E2, E3, EF) have a
// grid of their blocks of 64 code points that are printable but for the
// first and the last (lone holes sit there: U+3000, U+3040, U+FF00,
// U+FFBF), and then exact pages of 256 code points where blocks have holes
// and text is dense (accented Greek, punctuation, CJK punctuation and
// kana, fullwidth forms). Greek has an exact page too, and F0 9F, where
// emoji are, a grid of whether the 64 code points that the third byte
// leaves open are all printable. What is left is checked a character at a
// time. Only a window where the shape is in doubt is looked at again, a
// character at a time from each byte that begins one, for the byte where
// the run ends.
//
// None vouches for an overlong form, a surrogate or a value past U+10FFFF:
// their code points are not printable, or (E0, ED, F0..F4) their leads
// are never vouched for by the lead alone.

#include <immintrin.h>

#include <algorithm>

#include "render/kernels/window.h"

namespace render::kernels {
namespace {

// Whether the 64 code points from `first` are all printable.
constexpr bool Whole(char32_t first) {
  return unicode::kFlat.word[first >> 6] == ~std::uint64_t{0};
}

// Sixteen rows of eight bits, row x and bit z, in both lanes.
struct alignas(32) Grid {
  unsigned char row[32];
};

template <class Bit>
constexpr Grid MakeGrid(Bit bit) {
  Grid grid{};
  for (int x = 0; x < 16; ++x) {
    for (int z = 0; z < 8; ++z) {
      if (bit(x, z)) grid.row[x] = grid.row[16 + x] |= static_cast<unsigned char>(1 << z);
    }
  }
  return grid;
}

// Whether the code points [first, first + 64 * blocks) are all printable.
constexpr bool AllWhole(char32_t first, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    if (!Whole(first + 64 * char32_t(b))) return false;
  }
  return true;
}

// Lead 0x80 + 16z + x: whether every character it begins is printable.
constexpr Grid kLeads = MakeGrid([](int x, int z) {
  const int lead = 0x80 + 16 * z + x;
  if (lead >= 0xc2 && lead < 0xe0) return Whole(char32_t(lead & 0x1f) << 6);
  if (lead > 0xe0 && lead < 0xf0 && lead != 0xed) return AllWhole(char32_t(lead & 0x0f) << 12, 64);
  return false;
});

// Three-byte lead E0 + x, second byte's bits 5..3 z: whether the 512 code
// points they leave open are all printable.
constexpr Grid kThreeRanges = MakeGrid([](int x, int z) {
  const char32_t first = char32_t(x) << 12 | char32_t(z) << 9;
  return first >= 0x800 && AllWhole(first, 8);
});

// F0 9F, third byte's bits 5..2 x and bits 1..0 z: whether the 64 code
// points from U+1F000 + 64 (4x + z) on are all printable.
constexpr Grid kSymbols =
    MakeGrid([](int x, int z) { return z < 4 && Whole(0x1f000 + 64 * char32_t(4 * x + z)); });

// Whether code point c is printable, from the flat bitmap (c below its
// limit).
constexpr bool FlatPrintable(char32_t c) {
  return ((unicode::kFlat.word[c >> 6] >> (c & 63)) & 1) != 0;
}

// 256 code points from `first` on, exactly, as two grids: offset o is bit
// o & 7 of row o >> 4 of grid (o >> 3) & 1.
struct Page {
  Grid half[2];
};

constexpr Page MakePage(char32_t first) {
  const auto grid = [first](int which) {
    return MakeGrid([first, which](int x, int z) {
      return FlatPrintable(first + char32_t(16 * x + 8 * which + z));
    });
  };
  return {{grid(0), grid(1)}};
}

// Two-byte characters U+0300..U+03FF (combining marks and Greek), at the
// offset that the lead's low two bits and the second byte's six give.
constexpr Page kGreek = MakePage(0x300);

// Sixteen rows of 64 bits as eight shuffle vectors: vector k holds byte k
// of each row, in both lanes.
struct alignas(32) Table {
  unsigned char byte[8][32];
};

// Four pages of three-byte characters, one for each of four leads, each
// from its first code point (whose second byte is a multiple of 4) on.
constexpr char32_t kPageFirst[4] = {0x1f00, 0x2000, 0x3000, 0xff00};

// As a table: page k's offset o is bit 16k + (o & 15) of row o >> 4.
constexpr Table kPages = [] {
  Table table{};
  for (int k = 0; k < 4; ++k) {
    for (int o = 0; o < 256; ++o) {
      if (!FlatPrintable(kPageFirst[k] + char32_t(o))) continue;
      const int bit = 16 * k + (o & 15), row = o >> 4;
      table.byte[bit >> 3][row] = table.byte[bit >> 3][16 + row] |=
          static_cast<unsigned char>(1 << (bit & 7));
    }
  }
  return table;
}();

// By a three-byte lead's low nibble, in both lanes: value(k) for the lead
// of page k, and `none` for the leads that have no page.
struct alignas(32) ByNibble {
  unsigned char byte[32];
};
template <class Value>
constexpr ByNibble ByPageLead(unsigned none, Value value) {
  ByNibble by{};
  for (int x = 0; x < 16; ++x) by.byte[x] = by.byte[16 + x] = static_cast<unsigned char>(none);
  for (int k = 0; k < 4; ++k) {
    const int x = int(kPageFirst[k] >> 12);
    by.byte[x] = by.byte[16 + x] = static_cast<unsigned char>(value(k));
  }
  return by;
}
// The second byte the page begins at (or 1, which no second byte masked
// with 0xfc is), 16 times the page's number, and four times the lead's
// slot in kBlocks (or 0x80, a negative byte).
constexpr ByNibble kPageSecond =
    ByPageLead(1, [](int k) { return 0x80u | ((kPageFirst[k] >> 6) & 0x3fu); });
constexpr ByNibble kPageBits = ByPageLead(0, [](int k) { return 16u * unsigned(k); });
constexpr ByNibble kBlockSlots = ByPageLead(0x80, [](int k) { return 4u * unsigned(k); });

// For each of those leads and second byte s, whether the 64 code points
// they leave open are printable but for the first and the last: bit
// 4 slot + (s >> 4 & 3) of row s & 15, that bit's bit 3 choosing the grid.
constexpr Page kBlocks = [] {
  Page page{};
  for (int k = 0; k < 4; ++k) {
    for (int s = 0; s < 64; ++s) {
      const char32_t first = (kPageFirst[k] & 0xf000) | char32_t(s) << 6;
      bool inner = true;
      for (char32_t c = first + 1; c < first + 63; ++c) inner = inner && FlatPrintable(c);
      if (!inner) continue;
      const int bit = 4 * k + (s >> 4), row = s & 15;
      page.half[bit >> 3].row[row] = page.half[bit >> 3].row[16 + row] |=
          static_cast<unsigned char>(1 << (bit & 7));
    }
  }
  return page;
}();

[[gnu::always_inline]] inline __m256i Bytes32(unsigned char b) {
  return _mm256_set1_epi8(static_cast<char>(b));
}

[[gnu::always_inline]] inline __m256i Load32(const Byte* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline]] inline __m256i Equal(__m256i v, unsigned char b) {
  return _mm256_cmpeq_epi8(v, Bytes32(b));
}

// 0xff in the lanes that hold continuation bytes (0x80..0xbf, below -64 as
// signed bytes).
[[gnu::always_inline]] inline __m256i Continuations(__m256i v) {
  return _mm256_cmpgt_epi8(Bytes32(0xc0), v);
}

// 0xff in the lanes that hold leads of three bytes (0xe0..0xef), from a
// comparison: a mask made from other masks would be compared with zero
// again wherever it chooses a blend.
[[gnu::always_inline]] inline __m256i ThreeByteLeads(__m256i v) {
  return Equal(_mm256_and_si256(v, Bytes32(0xf0)), 0xe0);
}

// 1 << (z & 7), for each of 32 byte lanes (z < 16), and none where z has
// bit 7 set.
[[gnu::always_inline]] inline __m256i BitOf(__m256i z) {
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm256_shuffle_epi8(bits, z);
}

// 0xff in the lanes where `row`, a byte of a row, has `bit`, from BitOf.
[[gnu::always_inline]] inline __m256i Has(__m256i row, __m256i bit) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit);
}

[[gnu::always_inline]] inline __m256i Row(const Grid& grid, __m256i x) {
  return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(grid.row)), x);
}

// Bit z of row x of a grid (x < 16, z < 8), in each lane.
[[gnu::always_inline]] inline __m256i Has(const Grid& grid, __m256i x, __m256i z) {
  return Has(Row(grid, x), BitOf(z));
}

// Offset (hi & 3) << 6 | (lo & 0x3f) of a page, in each lane.
[[gnu::always_inline]] inline __m256i Has(const Page& page, __m256i hi, __m256i lo) {
  const __m256i x = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(hi, Bytes32(0x03)), 2),
                                    _mm256_and_si256(_mm256_srli_epi16(lo, 4), Bytes32(0x03)));
  // A 16-bit shift leaves each byte's own bit 3 on top, for the blend.
  const __m256i row =
      _mm256_blendv_epi8(Row(page.half[0], x), Row(page.half[1], x), _mm256_slli_epi16(lo, 4));
  return Has(row, BitOf(_mm256_and_si256(lo, Bytes32(0x07))));
}

// Bit y of row x of a table (x < 16, y < 64), in each lane.
[[gnu::always_inline]] inline __m256i Has(const Table& table, __m256i x, __m256i y) {
  __m256i b[8];
  for (int k = 0; k < 8; ++k) {
    b[k] =
        _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(table.byte[k])), x);
  }
  // Byte y >> 3 of the row, by y's bits 5, 4 and 3 moved to each byte's
  // top bit.
  const __m256i bit5 = _mm256_slli_epi16(y, 2), bit4 = _mm256_slli_epi16(y, 3),
                bit3 = _mm256_slli_epi16(y, 4);
  for (int k = 0; k < 4; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 4], bit5);
  for (int k = 0; k < 2; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 2], bit4);
  return Has(_mm256_blendv_epi8(b[0], b[1], bit3), BitOf(_mm256_and_si256(y, Bytes32(0x07))));
}

// The bytes of each lane's character and what kind each begins.
struct Lanes {
  __m256i a, n1, n2;          // the byte and the two after it
  __m256i cont;               // continuation bytes
  __m256i lead, three, four;  // leads (0xc0 and above), of three bytes and more, of four
  __m256i c1, c2, c3, c4;     // whether the byte 1..4 on is a continuation byte
  __m256i kinds;              // nonzero where ASCII is escaped: controls, DEL, quote, backslash
};

// Reads four bytes past the 32 at p.
[[gnu::always_inline]] inline Lanes Classify32(const Byte* p) {
  Lanes l;
  l.a = Load32(p);
  l.n1 = Load32(p + 1);
  l.n2 = Load32(p + 2);
  l.cont = Continuations(l.a);
  // In unsigned order as signed bytes: leads from 0xc0, 0xe0 and 0xf0.
  const __m256i order = _mm256_xor_si256(l.a, Bytes32(0x80));
  l.lead = _mm256_cmpgt_epi8(order, Bytes32(0x3f));
  l.three = _mm256_cmpgt_epi8(order, Bytes32(0x5f));
  l.four = _mm256_cmpgt_epi8(order, Bytes32(0x6f));
  l.c1 = Continuations(l.n1);
  l.c2 = Continuations(l.n2);
  l.c3 = Continuations(Load32(p + 3));
  l.c4 = Continuations(Load32(p + 4));
  // By each nibble, the kinds of escaped ASCII a byte may be: controls
  // (bit 0), the quote, the backslash, DEL; none for a high byte.
  const __m256i by_high = _mm256_setr_epi8(1, 1, 2, 0, 0, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2,
                                           0, 0, 4, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i by_low = _mm256_setr_epi8(1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 9, 1, 1, 3,
                                          1, 1, 1, 1, 1, 1, 1, 1, 1, 5, 1, 1, 9);
  const __m256i low_nibble = Bytes32(0x0f);
  l.kinds = _mm256_and_si256(
      _mm256_shuffle_epi8(by_high, _mm256_and_si256(_mm256_srli_epi16(l.a, 4), low_nibble)),
      _mm256_shuffle_epi8(by_low, _mm256_and_si256(l.a, low_nibble)));
  return l;
}

// Lanes::kinds as a mask, where a run must end.
[[gnu::always_inline]] inline __m256i Escaped(__m256i kinds) {
  return _mm256_cmpgt_epi8(kinds, _mm256_setzero_si256());
}

// Bit 7 set in the lanes of the 32 bytes `v` whose being a continuation
// byte disagrees with the bytes before them, b1, b2 and b3 (one, two and
// three bytes back): a continuation byte that no lead there asks for, or a
// byte that one asks for and that is not a continuation byte.
[[gnu::always_inline]] inline __m256i Disagreeing(__m256i v, __m256i b1, __m256i b2, __m256i b3) {
  // A byte less 0x40, 0x60 or 0x70, saturated, has bit 7 set where it is
  // at least 0xc0, 0xe0 or 0xf0: a lead that asks for the byte 1, 2 or 3 on.
  const __m256i claimed = _mm256_or_si256(
      _mm256_subs_epu8(b1, Bytes32(0x40)),
      _mm256_or_si256(_mm256_subs_epu8(b2, Bytes32(0x60)), _mm256_subs_epu8(b3, Bytes32(0x70))));
  return _mm256_xor_si256(claimed, Continuations(v));
}

// The same for the 32 bytes at p, against the three bytes before p and on.
[[gnu::always_inline]] inline __m256i Disagreeing(const Byte* p) {
  return Disagreeing(Load32(p), Load32(p - 1), Load32(p - 2), Load32(p - 3));
}

// Whether bytes 1..3 at p disagree so with the characters that begin at
// bytes 0..2, for a window whose first bytes no window before checked:
// as if the bytes before p were ASCII.
inline bool LeadingDisagree(const Byte* p) {
  const __m256i a = Load32(p);
  const __m256i disagreeing =
      Disagreeing(Load32(p + 1), a, _mm256_slli_si256(a, 1), _mm256_slli_si256(a, 2));
  return !_mm256_testz_si256(
      disagreeing, _mm256_setr_epi8(-128, -128, -128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// The leads that the grids of whole leads and ranges do not vouch for.
[[gnu::always_inline]] inline __m256i Unknown(const Lanes& l) {
  // A three-byte lead by its range, which its being whole implies; any
  // other by itself, at bit (lead >> 4) & 7, which BitOf takes from the
  // high nibble that Classify32 has already.
  const __m256i low_nibble = Bytes32(0x0f);
  const __m256i x = _mm256_and_si256(l.a, low_nibble);
  const __m256i by_range = ThreeByteLeads(l.a);
  const __m256i row = _mm256_blendv_epi8(Row(kLeads, x), Row(kThreeRanges, x), by_range);
  const __m256i z =
      _mm256_blendv_epi8(_mm256_and_si256(_mm256_srli_epi16(l.a, 4), low_nibble),
                         _mm256_and_si256(_mm256_srli_epi16(l.n1, 3), Bytes32(0x07)), by_range);
  return _mm256_andnot_si256(Has(row, BitOf(z)), l.lead);
}

// Of the three-byte leads `three`, the ones that neither the blocks nor
// the pages vouch for.
[[gnu::always_inline]] inline __m256i ThreeUnvouched(const Lanes& l, __m256i three) {
  const __m256i x = _mm256_and_si256(l.a, Bytes32(0x0f));
  const auto by_nibble = [x](const ByNibble& by) {
    return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(by.byte)), x);
  };
  // A lead without a slot has bit 7 set here, for which BitOf gives no bit.
  const __m256i block_bit = _mm256_or_si256(
      by_nibble(kBlockSlots), _mm256_and_si256(_mm256_srli_epi16(l.n1, 4), Bytes32(0x03)));
  const __m256i block_row = _mm256_and_si256(l.n1, Bytes32(0x0f));
  const __m256i in_block = _mm256_and_si256(
      _mm256_blendv_epi8(Row(kBlocks.half[0], block_row), Row(kBlocks.half[1], block_row),
                         _mm256_slli_epi16(block_bit, 4)),
      BitOf(block_bit));
  // The third byte at either end of its 64, where the blocks do not vouch.
  const __m256i edge = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_add_epi8(l.n2, Bytes32(1)), Bytes32(0x3e)), _mm256_setzero_si256());
  const __m256i left = _mm256_and_si256(three, _mm256_or_si256(edge, Equal(in_block, 0)));
  if (_mm256_testz_si256(left, left)) return left;
  const __m256i in_page = _mm256_and_si256(
      left, _mm256_cmpeq_epi8(_mm256_and_si256(l.n1, Bytes32(0xfc)), by_nibble(kPageSecond)));
  if (_mm256_testz_si256(in_page, in_page)) return left;
  const __m256i row = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(l.n1, Bytes32(0x03)), 2),
                                      _mm256_and_si256(_mm256_srli_epi16(l.n2, 4), Bytes32(0x03)));
  const __m256i bit = _mm256_or_si256(by_nibble(kPageBits), _mm256_and_si256(l.n2, Bytes32(0x0f)));
  return _mm256_andnot_si256(_mm256_and_si256(in_page, Has(kPages, row, bit)), left);
}

// Of the leads `unknown`, the ones that the blocks, the pages, the grid of
// emoji and the Greek page do not vouch for either; each step returns as
// soon as none is left.
[[gnu::always_inline]] inline __m256i Unvouched(const Lanes& l, __m256i unknown) {
  if (const __m256i three = _mm256_and_si256(unknown, ThreeByteLeads(l.a));
      !_mm256_testz_si256(three, three)) {
    unknown = _mm256_or_si256(_mm256_andnot_si256(three, unknown), ThreeUnvouched(l, three));
    if (_mm256_testz_si256(unknown, unknown)) return unknown;
  }
  if (const __m256i emoji =
          _mm256_and_si256(unknown, _mm256_and_si256(Equal(l.a, 0xf0), Equal(l.n1, 0x9f)));
      !_mm256_testz_si256(emoji, emoji)) {
    const __m256i symbols =
        Has(kSymbols, _mm256_and_si256(_mm256_srli_epi16(l.n2, 2), Bytes32(0x0f)),
            _mm256_and_si256(l.n2, Bytes32(0x03)));
    unknown = _mm256_andnot_si256(_mm256_and_si256(emoji, symbols), unknown);
    if (_mm256_testz_si256(unknown, unknown)) return unknown;
  }
  if (const __m256i greek =
          _mm256_and_si256(unknown, Equal(_mm256_and_si256(l.a, Bytes32(0xfc)), 0xcc));
      !_mm256_testz_si256(greek, greek)) {
    unknown = _mm256_andnot_si256(_mm256_and_si256(greek, Has(kGreek, l.a, l.n1)), unknown);
  }
  return unknown;
}

// Printable(p) for a lead of any length.
bool Printable(const Byte* p) {
  return p[0] >= 0xf0 ? Printable4(p) : p[0] >= 0xe0 ? Printable3(p) : Printable2(p);
}

std::uint64_t Bits64(__m256i low, __m256i high) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// The first offset in `bits` plus `after`, or kPast.
int First(std::uint64_t bits, int after) { return bits == 0 ? kPast : LowestBit(bits) + after; }

// Where the run ends in the window at p, which may have a misshapen
// character: at escaped ASCII, at a lead that lacks continuation bytes, or
// at a continuation byte that follows a complete character. Out of line, so
// that the first pass, which passes most windows, keeps its vector
// registers for itself rather than keep its lanes for this one.
[[gnu::noinline]] int RefusedEnd(const Byte* p) {
  const Lanes low = Classify32(p), high = Classify32(p + 32);
  const auto first = [&](auto lanes, int after) {
    return First(Bits64(lanes(low), lanes(high)), after);
  };
  const int at = first(
      [](const Lanes& l) {
        return _mm256_or_si256(
            _mm256_or_si256(Escaped(l.kinds), _mm256_andnot_si256(l.c1, l.lead)),
            _mm256_or_si256(_mm256_andnot_si256(l.c2, l.three), _mm256_andnot_si256(l.c3, l.four)));
      },
      0);
  const int after_ascii = first(
      [](const Lanes& l) { return _mm256_andnot_si256(_mm256_or_si256(l.cont, l.lead), l.c1); }, 1);
  const int after_two = first(
      [](const Lanes& l) {
        return _mm256_and_si256(_mm256_andnot_si256(l.three, l.lead), _mm256_and_si256(l.c1, l.c2));
      },
      2);
  const int after_three = first(
      [](const Lanes& l) {
        return _mm256_and_si256(_mm256_andnot_si256(l.four, l.three),
                                _mm256_and_si256(_mm256_and_si256(l.c1, l.c2), l.c3));
      },
      3);
  const int after_four = first(
      [](const Lanes& l) {
        return _mm256_and_si256(
            l.four, _mm256_and_si256(_mm256_and_si256(l.c1, l.c2), _mm256_and_si256(l.c3, l.c4)));
      },
      4);
  return std::min({at, after_ascii, after_two, after_three, after_four});
}

// What the first pass finds in the 32 bytes at p.
struct Verdict {
  __m256i kinds, unknown;  // kinds as in Lanes
};
[[gnu::always_inline]] inline Verdict Judge(const Byte* p) {
  const Lanes l = Classify32(p);
  return {l.kinds, Unknown(l)};
}

// Where the run that goes through the window at p ends in it (an offset,
// up to kReach past it), or kPast if it goes on past it. p begins a
// character, or continues one that the window before vouched for.
//
// The shape of the characters is checked from the bytes 4..67, each
// against the three before it, so that no byte before p is read; bytes
// 1..3 were checked so by the window before, unless *unsure (as for the
// first window). A window where some byte disagrees is looked at again,
// and leaves the next one unsure: the disagreement may belong to a
// character that begins in it.
[[gnu::always_inline]] inline int End(const Byte* p, bool* unsure) {
  const Verdict low = Judge(p), high = Judge(p + 32);
  const __m256i disagreeing = _mm256_or_si256(Disagreeing(p + 4), Disagreeing(p + 36));
  const __m256i escaped = _mm256_or_si256(low.kinds, high.kinds);
  *unsure = !_mm256_testz_si256(disagreeing, Bytes32(0x80)) || (*unsure && LeadingDisagree(p));
  int end = kPast;
  if (*unsure) {
    end = RefusedEnd(p);
  } else if (!_mm256_testz_si256(escaped, escaped)) {
    end = First(Bits64(Escaped(low.kinds), Escaped(high.kinds)), 0);
  }
  const __m256i unknown = _mm256_or_si256(low.unknown, high.unknown);
  if (_mm256_testz_si256(unknown, unknown)) return end;
  // The leads before the end that no table vouches for, one at a time.
  for (std::uint64_t rest = Bits64(Unvouched(Classify32(p), low.unknown),
                                   Unvouched(Classify32(p + 32), high.unknown));
       rest != 0 && LowestBit(rest) < end; rest &= rest - 1) {
    if (!Printable(p + LowestBit(rest))) return LowestBit(rest);
  }
  return end;
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_WINDOW_AVX2_H_

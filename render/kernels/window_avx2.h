#ifndef KEZ_RENDER_KERNELS_WINDOW_AVX2_H_
#define KEZ_RENDER_KERNELS_WINDOW_AVX2_H_

// A window examined whole with AVX2, for the AVX2 and AVX-512 kernels. Like
// render/kernels/window.h, it is compiled in each of them, with internal
// linkage.
//
// Each half of a window is judged in one pass with no branches: escaped
// ASCII, the shape of the characters (whether each byte is a continuation
// byte exactly where a lead before it asks for one), and a grid that
// vouches for leads whose every character is printable (most Latin,
// Cyrillic, CJK ideographs, Hangul) and, by the second byte after F0, for
// the rows of planes 1 to 3 whose every code point is (most of CJK's
// extensions). Only a window where the shape is in doubt is looked at
// again, a character at a time from each byte that begins one, for the
// byte where the run ends.
//
// Every other lead is decided by the same steps, whatever its script, all
// from tables built from the flat bitmap when kez is compiled (those of
// whole leads and of rows in render/kernels/tables.h):
// - Rows. A row is 4096 code points, 64 blocks of 64; a three-byte
//   character's row is its lead, a four-byte one's its first two bytes,
//   and two-byte characters share one. Of each row, two words say which
//   blocks are printable whole and which are printable but for their
//   first and last code points (where blocks keep their lone holes). A
//   step takes the row of the first lead left, and every lead of the
//   window in that row is vouched for by a shuffle of the two words.
// - Ranges. A grid vouches for the three-byte leads whose second byte's
//   top bits leave open 512 code points that are all printable.
// - Pages. What the rows leave, in blocks with holes, is looked up exactly
//   in the generated table's pages of 256 code points: a step takes the
//   page of the first lead left and decides every lead of the window on
//   it, by two shuffles of the page's 32 bytes.
// - A few leads left are looked up alone.
// Text keeps to few rows and pages: a window first tries the row of the
// last step of the windows before it, then the ranges, then the pages of
// the last two steps (the last page first where in the window before the
// row and the ranges left it leads), and takes few steps of its own, often
// none.
//
// Where escapes are dense, the escape loop needs every lead of a window
// decided, not the first that fails: the grid of whole leads, one row and
// one page take what they decide (Undecided), and the rest are looked up
// alone in the flat bitmap. The hex digits of the escaped characters'
// forms are found for every byte at once (FindDigits), by shuffles, rather
// than each character decoded.
//
// None vouches for an overlong form, a surrogate or a value past U+10FFFF:
// their code points are not printable, the grids never vouch for their
// leads (E0, ED, F0..F4) by the lead alone nor for F0 by a second byte
// below 90, rows and pages leave out the blocks that only overlong forms
// reach, and a step starts only from a character in its shortest form, so
// that every lead it decides shares that form's first bytes. Where a lead
// lacks its continuation bytes, what the grids say of it does not matter:
// the shape refuses it first.

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <utility>

#include "render/kernels/tables.h"
#include "render/kernels/window.h"

namespace render::kernels {
namespace {

// Every byte value, in order: a splat is broadcast from here.
constexpr std::array<unsigned char, 256> EveryByte() {
  std::array<unsigned char, 256> bytes{};
  for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<unsigned char>(b);
  return bytes;
}
alignas(64) inline constexpr std::array<unsigned char, 256> kEveryByte = EveryByte();

// A byte in every lane, broadcast from memory. The compiler is not told
// the value: where it runs out of vector registers it would otherwise make
// the constant again from a general register, three instructions each
// time, rather than take it from memory as an operand.
[[gnu::always_inline]] inline __m256i Bytes32(unsigned char b) {
  const unsigned char* every_byte = kEveryByte.data();
  asm("" : "+r"(every_byte));
  return _mm256_set1_epi8(static_cast<char>(every_byte[b]));
}

[[gnu::always_inline]] inline __m256i Load32(const Byte* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

[[gnu::always_inline]] inline __m256i Equal(__m256i v, unsigned char b) {
  return _mm256_cmpeq_epi8(v, Bytes32(b));
}

// 0xff in the lanes whose byte is `first` or more, in unsigned order: as
// signed bytes, each moved down by 0x80.
[[gnu::always_inline]] inline __m256i AtLeast(__m256i v, Byte first) {
  return _mm256_cmpgt_epi8(_mm256_xor_si256(v, Bytes32(0x80)),
                           Bytes32(static_cast<Byte>((first - 1) ^ 0x80)));
}

// 0xff in the lanes that hold continuation bytes (0x80..0xbf, below -64 as
// signed bytes).
[[gnu::always_inline]] inline __m256i Continuations(__m256i v) {
  return _mm256_cmpgt_epi8(Bytes32(kFirstLead), v);
}

// 0xff in the lanes that hold leads of three bytes (0xe0..0xef).
[[gnu::always_inline]] inline __m256i ThreeByteLeads(__m256i v) {
  return Equal(_mm256_and_si256(v, Bytes32(0xf0)), kFirstThreeByteLead);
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

// Row x of `grid` in each lane (x < 16; none where x has bit 7 set).
[[gnu::always_inline]] inline __m256i Row(const Grid& grid, __m256i x) {
  return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(grid.row)), x);
}

// The bytes of each lane's character and what kind each begins.
struct Lanes {
  __m256i a, n1, n2, n3;      // the byte and the three after it
  __m256i cont;               // continuation bytes
  __m256i lead, three, four;  // leads (0xc0 and above), of three bytes and more, of four
  __m256i c1, c2, c3, c4;     // whether the byte 1..4 on is a continuation byte
  __m256i kinds;              // nonzero where ASCII is escaped: controls, DEL, quote, backslash
};

// The kinds of escaped ASCII, a bit each: what KindsOf finds.
constexpr Byte kControl = 1;    // 0x00..0x1f
constexpr Byte kQuote = 2;      // '"'
constexpr Byte kBackslash = 4;  // '\\'
constexpr Byte kDelete = 8;     // 0x7f

// By a nibble of a byte, the high one or the low one, the kinds it may be:
// a byte is of the kinds that both its nibbles allow.
struct KindTable {
  Byte by_high[16], by_low[16];
};
constexpr KindTable kKinds = [] {
  KindTable table{};
  const auto add = [&table](Byte kind, Byte b) {
    table.by_high[b >> 4] |= kind;
    table.by_low[b & 0x0f] |= kind;
  };
  for (int b = 0; b < 0x20; ++b) add(kControl, static_cast<Byte>(b));
  add(kQuote, '"');
  add(kBackslash, '\\');
  add(kDelete, 0x7f);
  return table;
}();

// The same 16 bytes in both halves of a vector.
[[gnu::always_inline]] inline __m256i Both(const Byte* sixteen) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
}

// By a byte's nibbles hi and lo, the kinds of escaped ASCII it may be; none
// for a high byte.
[[gnu::always_inline]] inline __m256i KindsOf(__m256i hi, __m256i lo) {
  return _mm256_and_si256(_mm256_shuffle_epi8(Both(kKinds.by_high), hi),
                          _mm256_shuffle_epi8(Both(kKinds.by_low), lo));
}

// Reads four bytes past the 32 at p.
[[gnu::always_inline]] inline Lanes Classify32(const Byte* p) {
  Lanes l;
  l.a = Load32(p);
  l.n1 = Load32(p + 1);
  l.n2 = Load32(p + 2);
  l.cont = Continuations(l.a);
  l.lead = AtLeast(l.a, kFirstLead);
  l.three = AtLeast(l.a, kFirstThreeByteLead);
  l.four = AtLeast(l.a, kFirstFourByteLead);
  l.c1 = Continuations(l.n1);
  l.c2 = Continuations(l.n2);
  l.n3 = Load32(p + 3);
  l.c3 = Continuations(l.n3);
  l.c4 = Continuations(Load32(p + 4));
  const __m256i low_nibble = Bytes32(0x0f);
  l.kinds = KindsOf(_mm256_and_si256(_mm256_srli_epi16(l.a, 4), low_nibble),
                    _mm256_and_si256(l.a, low_nibble));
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
  // A byte less a lead's first byte less 0x80, saturated, has bit 7 set
  // where it is at least that lead: one that asks for the byte 1, 2 or 3 on.
  const auto asks = [](__m256i b, Byte first) {
    return _mm256_subs_epu8(b, Bytes32(static_cast<Byte>(first - 0x80)));
  };
  const __m256i claimed =
      _mm256_or_si256(asks(b1, kFirstLead),
                      _mm256_or_si256(asks(b2, kFirstThreeByteLead), asks(b3, kFirstFourByteLead)));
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

// The three-byte leads in the 32 bytes at p that the grid of ranges
// vouches for.
[[gnu::always_inline]] inline __m256i InRange(const Byte* p) {
  const __m256i a = Load32(p);
  const __m256i row = Row(kThreeRanges, _mm256_and_si256(a, Bytes32(0x0f)));
  const __m256i z = _mm256_and_si256(_mm256_srli_epi16(Load32(p + 1), 3), Bytes32(0x07));
  return _mm256_and_si256(Has(row, BitOf(z)), ThreeByteLeads(a));
}

// Printable(p) for a lead of any length.
bool Printable(const Byte* p) {
  return p[0] >= 0xf0 ? Printable4(p) : p[0] >= 0xe0 ? Printable3(p) : Printable2(p);
}

std::uint64_t Bits64(__m256i low, __m256i high) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
}

// 0xff where the byte `last`, a character's last, is at either end of its
// block of 64 (0x80 or 0xbf), where the rows do not vouch.
[[gnu::always_inline]] inline __m256i AtEdge(__m256i last) {
  return Equal(_mm256_and_si256(_mm256_add_epi8(last, Bytes32(1)), Bytes32(0x3e)), 0);
}

// Of one row: in each lane whose character is in it, 0xff in `same`, and
// in `vouched` where its block vouches for it: a block printable whole, or
// one printable inside for a character at neither end.
struct InRow {
  __m256i same, vouched;
};
[[gnu::always_inline]] inline InRow VouchedInRow(__m256i same, const Blocks& row, __m256i block,
                                                 __m256i last) {
  // A row printable whole (most of CJK's in planes 2 and 3) vouches for
  // all its characters.
  if (row.whole == ~std::uint64_t{0}) return {same, same};
  // The two words as one shuffle table, inner then whole: a character at
  // an end of its block looks in the second, by bit 3 of its index.
  static_assert(sizeof(Blocks) == 16 && offsetof(Blocks, whole) == 8);
  const __m256i words =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&row)));
  const __m256i byte = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(block, 3), Bytes32(0x07)),
                                       _mm256_and_si256(AtEdge(last), Bytes32(0x08)));
  const __m256i has =
      Has(_mm256_shuffle_epi8(words, byte), BitOf(_mm256_and_si256(block, Bytes32(0x07))));
  return {same, _mm256_and_si256(same, has)};
}

// A window's half: each byte and the three after it, all a row or a page
// asks of a lane.
struct Near {
  __m256i a, n1, n2, n3;
};
[[gnu::always_inline]] inline Near NearAt(const Byte* p) {
  return {Load32(p), Load32(p + 1), Load32(p + 2), Load32(p + 3)};
}

// The row `blocks` of the character whose first bytes are `key` (a lead of
// `length` bytes), in the lanes l.
template <int length>
[[gnu::always_inline]] inline InRow LanesInRow(const Byte* key, const Blocks& blocks,
                                               const Near& l) {
  const __m256i low6 = Bytes32(0x3f);
  if constexpr (length == 2) {
    return VouchedInRow(Equal(_mm256_and_si256(l.a, Bytes32(0xe0)), 0xc0), blocks,
                        _mm256_and_si256(l.a, Bytes32(0x1f)), l.n1);
  } else if constexpr (length == 3) {
    return VouchedInRow(Equal(l.a, key[0]), blocks, _mm256_and_si256(l.n1, low6), l.n2);
  } else {
    return VouchedInRow(_mm256_and_si256(Equal(l.a, key[0]), Equal(l.n1, key[1])), blocks,
                        _mm256_and_si256(l.n2, low6), l.n3);
  }
}

// Of the window whose halves are low and high, the lanes that LanesInRow finds
// in the row and those it vouches for; the same for a lead of any length,
// chosen once for both halves.
struct RowLanes {
  InRow low, high;
};
[[gnu::always_inline]] inline RowLanes HalvesInRow(const Byte* key, int length,
                                                   const Blocks& blocks, const Near& low,
                                                   const Near& high) {
  switch (length) {
    case 2:
      return {LanesInRow<2>(key, blocks, low), LanesInRow<2>(key, blocks, high)};
    case 3:
      return {LanesInRow<3>(key, blocks, low), LanesInRow<3>(key, blocks, high)};
    default:
      return {LanesInRow<4>(key, blocks, low), LanesInRow<4>(key, blocks, high)};
  }
}

// The same as bits, a lead each.
struct RowLeads {
  std::uint64_t same, vouched;
};
[[gnu::always_inline]] inline RowLeads LeadsInRow(const Byte* key, int length, const Blocks& blocks,
                                                  const Near& low, const Near& high) {
  const RowLanes in = HalvesInRow(key, length, blocks, low, high);
  return {Bits64(in.low.same, in.high.same), Bits64(in.low.vouched, in.high.vouched)};
}

// Where fewer leads than this are left, each is looked up alone: a step
// of FirstUnprintable's costs more than that.
constexpr int kFewLeads = 3;

// The pages of 256 code points above the generated table's limit that hold
// printable code points, from its ranges (the variation selectors of plane
// 14): a bit a code point, byte k for the code points 8k..8k+7, lowest
// first, as the table's pages are stored on x86.
struct HighPage {
  char32_t page;
  Byte bits[32];
};
// The ranges are in order, so each page they reach follows the last.
static_assert([] {
  for (std::size_t k = 1; k < std::size(unicode::data::kHighRanges); ++k) {
    if (unicode::data::kHighRanges[k].first <= unicode::data::kHighRanges[k - 1].last) return false;
  }
  return true;
}());
constexpr int kHighPageCount = [] {
  int count = 0;
  char32_t last = 0;
  for (const auto& range : unicode::data::kHighRanges) {
    for (char32_t page = range.first >> 8; page <= range.last >> 8; ++page) {
      if (count == 0 || page != last) ++count;
      last = page;
    }
  }
  return count;
}();
constexpr auto kHighPages = [] {
  struct {
    HighPage of[kHighPageCount];
  } pages{};
  int k = -1;
  for (const auto& range : unicode::data::kHighRanges) {
    for (char32_t c = range.first; c <= range.last; ++c) {
      if (k < 0 || pages.of[k].page != c >> 8) pages.of[++k].page = c >> 8;
      pages.of[k].bits[(c & 0xff) >> 3] |= static_cast<Byte>(1 << (c & 7));
    }
  }
  return pages;
}();

// The page of 256 code points from 256 * page on, a bit each: from the
// generated table, whose words x86 stores with byte k holding the code
// points 8k..8k+7, lowest first; above its limit, from kHighPages, or none.
[[gnu::always_inline]] inline const Byte* PageBits(char32_t page) {
  static constexpr Byte kNone[32] = {};
  if (page < unicode::data::kTableLimit >> 8) {
    return reinterpret_cast<const Byte*>(unicode::data::kBlocks[unicode::data::kBlockIndex[page]]);
  }
  for (const HighPage& high : kHighPages.of) {
    if (high.page == page) return high.bits;
  }
  return kNone;
}

// A page as the lanes ask it: the first bytes that its characters share,
// from the character at q (a lead of `length` bytes, in its shortest form),
// each in every lane (the last of them without its low two bits, which
// are in the offset), and the page's bits, each half in both lanes. Built
// once for a step, and carried to the next windows.
struct Page {
  int length = 0;  // 0 for none
  __m256i lead, second, third, lower, upper;
};
inline Page PageAt(const Byte* q, int length, const Byte* bits) {
  const auto half = [](const Byte* at) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  };
  Byte shared[3] = {};
  for (int k = 0; k < length - 1; ++k) shared[k] = k == length - 2 ? q[k] & 0xfc : q[k];
  return {length,     Bytes32(shared[0]), Bytes32(shared[1]), Bytes32(shared[2]),
          half(bits), half(bits + 16)};
}

// In each lane whose character is on the page: 0xff in `same`, and in
// `printable` if it is printable, by the page's bits. A character's last
// two bytes give its offset in the page: the low two bits of one and the
// six of the other.
struct OnPage {
  __m256i same, printable;
};
template <int length>
[[gnu::always_inline]] inline OnPage LanesOnPage(const Page& page, const Near& l) {
  const auto top6 = [](__m256i v) { return _mm256_and_si256(v, Bytes32(0xfc)); };
  __m256i same, hi, lo;
  if constexpr (length == 2) {  // C0 and C1 share the page of C2 and C3
    same = _mm256_andnot_si256(Equal(_mm256_and_si256(l.a, Bytes32(0xfe)), 0xc0),
                               _mm256_cmpeq_epi8(top6(l.a), page.lead));
    hi = l.a, lo = l.n1;
  } else if constexpr (length == 3) {
    same = _mm256_and_si256(_mm256_cmpeq_epi8(l.a, page.lead),
                            _mm256_cmpeq_epi8(top6(l.n1), page.second));
    hi = l.n1, lo = l.n2;
  } else {
    same = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(l.a, page.lead), _mm256_cmpeq_epi8(l.n1, page.second)),
        _mm256_cmpeq_epi8(top6(l.n2), page.third));
    hi = l.n2, lo = l.n3;
  }
  const __m256i byte = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(hi, Bytes32(0x03)), 3),
                                       _mm256_and_si256(_mm256_srli_epi16(lo, 3), Bytes32(0x07)));
  // Bit 1 of hi, the offset's bit 7, chooses the page's upper 16 bytes.
  const __m256i row =
      _mm256_blendv_epi8(_mm256_shuffle_epi8(page.lower, byte),
                         _mm256_shuffle_epi8(page.upper, byte), _mm256_slli_epi16(hi, 6));
  return {same, _mm256_and_si256(same, Has(row, BitOf(_mm256_and_si256(lo, Bytes32(0x07)))))};
}

// Of the window whose halves are low and high, the lanes that LanesOnPage finds
// on the page, and which of them are printable.
struct PageLanes {
  OnPage low, high;
};
// The same for a page of any length, chosen once for both halves.
[[gnu::always_inline]] inline PageLanes HalvesOnPage(const Page& page, const Near& low,
                                                     const Near& high) {
  switch (page.length) {
    case 2:
      return {LanesOnPage<2>(page, low), LanesOnPage<2>(page, high)};
    case 3:
      return {LanesOnPage<3>(page, low), LanesOnPage<3>(page, high)};
    default:
      return {LanesOnPage<4>(page, low), LanesOnPage<4>(page, high)};
  }
}

// The leads on the page and those of them that are not printable, a bit
// each.
struct PageLeads {
  std::uint64_t same, refused;
};
[[gnu::always_inline]] inline PageLeads LeadBits(const PageLanes& on) {
  return {Bits64(on.low.same, on.high.same),
          Bits64(_mm256_andnot_si256(on.low.printable, on.low.same),
                 _mm256_andnot_si256(on.high.printable, on.high.same))};
}
[[gnu::always_inline]] inline PageLeads LeadsOnPage(const Page& page, const Near& low,
                                                    const Near& high) {
  return LeadBits(HalvesOnPage(page, low, high));
}

// What a window hands the next: whether the next must check its first
// bytes itself, and the row and the pages of the last steps, which the
// next looks up before any step of its own.
struct Carry {
  bool unsure = true;  // no window before checked the first one's first bytes
  // A character of the last row: its first bytes and its length (0 for
  // none yet); and the row's blocks.
  struct Last {
    int length = 0;
    Byte key[3] = {};
  };
  Last row;
  const Blocks* row_blocks = nullptr;
  // The last two pages, ready for the lanes, the last first: text that
  // keeps to a script often keeps to two pages.
  Page page, before;
  // The row and the ranges left leads that the pages took: the next window
  // tries the last page first, in line, until the pages take none.
  bool page_first = false;
  // How many windows go by before FirstUnprintable takes steps again,
  // after one whose step decided few leads.
  int step_rest = 0;
  // Where escapes are dense, how many windows go by before the grid, the
  // row steps and the page steps are each tried again.
  int grid_rest = 0;
  int row_rest = 0;
  int page_rest = 0;
};

// Makes the row `blocks` of the character at q, a lead of `length` bytes,
// the one carried to the next windows.
inline void CarryRow(Carry* carry, const Byte* q, int length, const Blocks& blocks) {
  carry->row = {length, {q[0], q[1], length > 2 ? q[2] : Byte{0}}};
  carry->row_blocks = &blocks;
}

// Makes the page of the character at q, a lead of `length` bytes in its
// shortest form, whose bits are `bits`, the last one carried.
inline void CarryPage(Carry* carry, const Byte* q, int length, const Byte* bits) {
  carry->before = carry->page;
  carry->page = PageAt(q, length, bits);
}

// The first lead of `unknown` in the window at p, before `end`, whose
// character is not printable, or `end`, each looked up alone: for fewer
// than kFewLeads, which cost less so than a step.
[[gnu::noinline]] int FirstUnprintableEach(const Byte* p, std::uint64_t unknown, int end) {
  for (; unknown != 0 && LowestBit(unknown) < end; unknown &= unknown - 1) {
    if (!Printable(p + LowestBit(unknown))) return LowestBit(unknown);
  }
  return end;
}

// Of the leads `leads` in the window at p, those whose character is not
// printable, each looked up alone, in a loop for each length (no branch on
// a character's length: text whose lengths change at random costs the same).
[[gnu::noinline]] std::uint64_t UnprintableEach(const Byte* p, std::uint64_t leads) {
  const __m256i low = Load32(p), high = Load32(p + 32);
  const std::uint64_t three =
      Bits64(AtLeast(low, kFirstThreeByteLead), AtLeast(high, kFirstThreeByteLead));
  const std::uint64_t four =
      Bits64(AtLeast(low, kFirstFourByteLead), AtLeast(high, kFirstFourByteLead));
  std::uint64_t refused = 0;
  MarkUnprintable<Printable2>(p, leads & ~three, &refused);
  MarkUnprintable<Printable3>(p, leads & three & ~four, &refused);
  MarkUnprintable<Printable4>(p, leads & four, &refused);
  return refused;
}

// Steps a window takes at most: a step costs as much as several leads
// looked up alone, and text whose characters jump between pages would
// take a step for each few of them. What the steps leave is looked up
// alone, so that no window costs more than that. Where a step decides
// fewer than kStepWorth leads and leaves at least kCrowded, the next
// kWindowsWithoutSteps windows take none: text without locality pays for
// a step in that many windows and one.
constexpr int kMostSteps = 2;
constexpr int kStepWorth = 3;
constexpr int kCrowded = 6;
constexpr int kWindowsWithoutSteps = 8;

// The first of the offsets `bits` or `end`, whichever comes first.
int FirstOr(std::uint64_t bits, int end) {
  return bits == 0 ? end : std::min(end, LowestBit(bits));
}

// The same, by steps. Each step takes the first lead left: where its row
// vouches for it, the row vouches for every lead of the window it can (and
// is carried to the next window); otherwise its page decides every lead of
// the window on it. The last few leads, and those left after kMostSteps,
// are looked up alone.
[[gnu::noinline]] int FirstUnprintable(const Byte* p, std::uint64_t unknown, int end,
                                       Carry* carry) {
  if (__builtin_popcountll(unknown) < kFewLeads) return FirstUnprintableEach(p, unknown, end);
  if (carry->step_rest > 0) {
    --carry->step_rest;
    return FirstOr(UnprintableEach(p, unknown), end);
  }
  const Near low = NearAt(p), high = NearAt(p + 32);
  std::uint64_t refused = 0;
  const auto first = [&] { return FirstOr(refused, end); };
  for (int steps = 0; unknown != 0 && LowestBit(unknown) < first(); ++steps) {
    if (steps == kMostSteps) {
      refused |= UnprintableEach(p, unknown);
      break;
    }
    const std::uint64_t undecided = unknown;
    const int i = LowestBit(unknown);
    const Byte* q = p + i;
    const int length = LeadLength(q);
    const bool few = __builtin_popcountll(unknown) < kFewLeads;
    if (const Blocks& blocks = BlocksOf(q, length); !few && RowVouches(q, length, blocks)) {
      unknown &= ~LeadsInRow(q, length, blocks, low, high).vouched;
      CarryRow(carry, q, length, blocks);
    } else if (const rules::Decoded decoded =
                   few ? rules::kInvalid : rules::DecodeMultibyte(q, q + length);
               decoded.length == 0) {
      refused |= std::uint64_t{!Printable(q)} << i;
      unknown &= unknown - 1;
    } else {
      // A page decides only from a well-formed character: its mates share
      // its first bytes, and so its form.
      CarryPage(carry, q, length, PageBits(decoded.code >> 8));
      const PageLeads on = LeadsOnPage(carry->page, low, high);
      refused |= on.refused;
      unknown &= ~on.same;
    }
    if (!few && __builtin_popcountll(unknown) >= kCrowded &&
        __builtin_popcountll(undecided & ~unknown) < kStepWorth) {
      carry->step_rest = kWindowsWithoutSteps;
      refused |= UnprintableEach(p, unknown);
      break;
    }
  }
  return first();
}

// Whether no lane of the halves a and b is set.
[[gnu::always_inline]] inline bool NoneSet(__m256i a, __m256i b) {
  const __m256i any = _mm256_or_si256(a, b);
  return _mm256_testz_si256(any, any);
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

// Each lane's key, for the grid of whole leads and the kinds of escaped
// ASCII: its byte, or after F0 the byte after it, so that the nibbles
// serve both. The grid vouches for a lead by itself, and for F0 by its
// second byte (at bit (key >> 4) & 7 of row key & 0x0f).
struct GridKey {
  __m256i a, hi, lo;  // the 32 bytes, and their keys' nibbles
};
[[gnu::always_inline]] inline GridKey GridKeyOf(const Byte* p) {
  const __m256i a = Load32(p);
  const __m256i key = _mm256_blendv_epi8(a, Load32(p + 1), Equal(a, kFirstFourByteLead));
  const __m256i low_nibble = Bytes32(0x0f);
  return {a, _mm256_and_si256(_mm256_srli_epi16(key, 4), low_nibble),
          _mm256_and_si256(key, low_nibble)};
}

// 0xff in the lanes whose key the grid of whole leads vouches for.
[[gnu::always_inline]] inline __m256i VouchedByLead(const GridKey& k) {
  return Has(Row(kLeads, k.lo), BitOf(k.hi));
}

// What the first pass finds in the 32 bytes at p: the kinds of escaped
// ASCII, as in Lanes, and the leads that the grid does not vouch for. The
// key has its byte's kinds (none) wherever the shape is right, a
// continuation byte after F0; where it is not, the kinds go unread:
// RefusedEnd decides.
struct FirstPassLanes {
  __m256i kinds, unknown;
};
[[gnu::always_inline]] inline FirstPassLanes FirstPass(const Byte* p) {
  const GridKey k = GridKeyOf(p);
  const __m256i lead = AtLeast(k.a, kFirstLead);
  return {KindsOf(k.hi, k.lo), _mm256_andnot_si256(VouchedByLead(k), lead)};
}

// The first of the leads `unknown` in the window at p, before `end`, whose
// character is not printable, or `end`, after the last window's page, which
// found the leads `on`: FirstUnprintable decides the rest.
[[gnu::always_inline]] inline int FirstUnprintableAfterPage(const Byte* p, std::uint64_t unknown,
                                                            const PageLeads& on, int end,
                                                            Carry* carry) {
  if ((on.same & unknown) == 0) carry->page_first = false;
  unknown &= ~on.same;
  if (on.refused != 0) end = std::min(end, LowestBit(on.refused));
  if (unknown == 0 || LowestBit(unknown) >= end) return end;
  return FirstUnprintable(p, unknown, end, carry);
}

// The leads of the window at p on the page before the last, and those of
// them that are not printable. Out of line, as RefusedEnd: the lanes it
// asks are loaded again rather than kept.
[[gnu::noinline]] PageLeads LeadsOnPageBefore(const Byte* p, const Carry& carry) {
  return LeadsOnPage(carry.before, NearAt(p), NearAt(p + 32));
}

// The same, where the last page found the leads `last`: the page before
// it, where leads are left, then FirstUnprintable. Where only the page
// before finds leads, it goes first from now on.
[[gnu::always_inline]] inline int FirstUnprintableAfterPages(const Byte* p, std::uint64_t unknown,
                                                             PageLeads last, int end,
                                                             Carry* carry) {
  if (carry->before.length != 0 && (unknown & ~last.same) != 0) {
    const PageLeads before = LeadsOnPageBefore(p, *carry);
    if ((last.same & unknown) == 0 && (before.same & unknown) != 0) {
      std::swap(carry->page, carry->before);
    }
    last.same |= before.same;
    last.refused |= before.refused;
  }
  return FirstUnprintableAfterPage(p, unknown, last, end, carry);
}

// The same, the last windows' pages first.
[[gnu::noinline]] int FirstUnprintableByPages(const Byte* p, std::uint64_t unknown, int end,
                                              Carry* carry) {
  if (carry->page.length == 0) return FirstUnprintable(p, unknown, end, carry);
  return FirstUnprintableAfterPages(p, unknown, LeadsOnPage(carry->page, NearAt(p), NearAt(p + 32)),
                                    end, carry);
}

// The first of the leads the grid left (low_unknown and high_unknown) in
// the window at p, before `end`, whose character is not printable, or
// `end`: the last window's row, the grid of ranges, then FirstUnprintableByPages, or for a
// few leads left (a block's printable end, a fullwidth comma in CJK) each
// alone, unless the page goes first: in text that keeps to a row, the row
// leaves nothing for the rest; in text that keeps to a page whose blocks
// have holes, the row and the ranges vouch for few, and the page goes in
// line (a fifth faster there, 1 or 2 % slower elsewhere).
[[gnu::always_inline]] inline int FirstUnprintableByRow(const Byte* p, __m256i low_unknown,
                                                        __m256i high_unknown, int end,
                                                        Carry* carry) {
  if (carry->page_first) {
    // Where the last page finds every lead left printable, as it does
    // window after window in text that keeps to it, no mask leaves the
    // lanes.
    const PageLanes on = HalvesOnPage(carry->page, NearAt(p), NearAt(p + 32));
    if (NoneSet(_mm256_andnot_si256(on.low.printable, low_unknown),
                _mm256_andnot_si256(on.high.printable, high_unknown))) {
      return end;
    }
    return FirstUnprintableAfterPages(p, Bits64(low_unknown, high_unknown), LeadBits(on), end,
                                      carry);
  }
  __m256i low_left = low_unknown, high_left = high_unknown;
  if (const Carry::Last& row = carry->row; row.length != 0) {
    const RowLanes in =
        HalvesInRow(row.key, row.length, *carry->row_blocks, NearAt(p), NearAt(p + 32));
    low_left = _mm256_andnot_si256(in.low.vouched, low_left);
    high_left = _mm256_andnot_si256(in.high.vouched, high_left);
    if (NoneSet(low_left, high_left)) return end;
  }
  low_left = _mm256_andnot_si256(InRange(p), low_left);
  high_left = _mm256_andnot_si256(InRange(p + 32), high_left);
  if (NoneSet(low_left, high_left)) return end;
  const std::uint64_t left = Bits64(low_left, high_left);
  if (__builtin_popcountll(left) < kFewLeads) return FirstUnprintableEach(p, left, end);
  carry->page_first = carry->page.length != 0;
  return FirstUnprintableByPages(p, left, end, carry);
}

// End, for a window with escaped ASCII or a byte whose shape is in doubt,
// or after one (`shaped` says whether its bytes 4..67 agree): its halves
// judged again out of line, so that the windows that pass keep their
// vector registers.
[[gnu::noinline]] int EndOfDoubtfulWindow(const Byte* p, Carry* carry, bool shaped) {
  const FirstPassLanes low = FirstPass(p), high = FirstPass(p + 32);
  carry->unsure = !shaped || (carry->unsure && LeadingDisagree(p));
  int end = kPast;
  if (carry->unsure) {
    end = RefusedEnd(p);
  } else {
    end = First(Bits64(Escaped(low.kinds), Escaped(high.kinds)), 0);
  }
  if (NoneSet(low.unknown, high.unknown)) return end;
  return FirstUnprintableByRow(p, low.unknown, high.unknown, end, carry);
}

// Where escapes are dense, the escape loop asks of a window's leads which
// the vector lookups decide, before it looks up the rest alone: the grid
// of whole leads, then a row, then a page. Each is tried while at least
// kStepLeads leads are left: fewer cost less looked up alone. The row and
// the page are those carried from the windows before, where they have
// leads here; or else the row of the window's first four-byte lead (whose
// lookup alone costs most), or of its first lead, and the page of its
// first lead left. Where one of them decides fewer than kFewDecided (the
// grid: and leaves a row to try), the next kStepRest windows try none of
// it: text that keeps to none, such as emoji sequences, whose leads the
// grid never vouches for.
constexpr int kStepLeads = 4;
constexpr int kFewDecided = 2;
constexpr int kStepRest = 8;

// Of the leads `l` in the window whose halves are low and high (at p),
// those the carried row vouches for, or a new one.
[[gnu::always_inline]] inline std::uint64_t RowStep(const Byte* p, const Leads& l, const Near& low,
                                                    const Near& high, Carry* carry) {
  Carry::Last& row = carry->row;
  RowLeads in{};
  if (row.length != 0) in = LeadsInRow(row.key, row.length, *carry->row_blocks, low, high);
  if ((in.same & l.all) == 0) {
    const Byte* q = p + LowestBit(l.four != 0 ? l.four : l.all);
    const int length = LeadLength(q);
    CarryRow(carry, q, length, BlocksOf(q, length));
    in = LeadsInRow(row.key, length, *carry->row_blocks, low, high);
  }
  const std::uint64_t vouched = in.vouched & l.all;
  if (__builtin_popcountll(vouched) < kFewDecided) carry->row_rest = kStepRest;
  return vouched;
}

// Of the leads `l` in the window whose halves are low and high (at p),
// those on the carried page, or a new one, and those of them it refuses.
[[gnu::always_inline]] inline PageLeads PageStep(const Byte* p, const Leads& l, const Near& low,
                                                 const Near& high, Carry* carry) {
  PageLeads on{};
  if (carry->page.length != 0) on = LeadsOnPage(carry->page, low, high);
  if ((on.same & l.all) == 0) {
    // A page is taken only from a character in its shortest form.
    const Byte* q = p + LowestBit(l.all);
    const int length = LeadLength(q);
    if (const rules::Decoded decoded = rules::DecodeMultibyte(q, q + length); decoded.length != 0) {
      CarryPage(carry, q, length, PageBits(decoded.code >> 8));
      on = LeadsOnPage(carry->page, low, high);
    }
  }
  on.same &= l.all;
  on.refused &= l.all;
  if (__builtin_popcountll(on.same) < kFewDecided) carry->page_rest = kStepRest;
  return on;
}

// Of the leads `l` of the window at p, those that the grid, a row and a
// page leave; those the page refuses are marked in *bad.
[[gnu::always_inline]] inline Leads Undecided(const Byte* p, Leads l, std::uint64_t* bad,
                                              Carry* carry) {
  const auto few = [&] { return __builtin_popcountll(l.all) < kStepLeads; };
  if (few()) return l;
  if (carry->grid_rest > 0) {
    --carry->grid_rest;
  } else {
    const std::uint64_t whole =
        Bits64(VouchedByLead(GridKeyOf(p)), VouchedByLead(GridKeyOf(p + 32)));
    const std::uint64_t vouched = whole & l.all;
    l = Among(l, ~whole);
    if (few()) return l;
    if (__builtin_popcountll(vouched) < kFewDecided) carry->grid_rest = kStepRest;
  }
  const Near low = NearAt(p), high = NearAt(p + 32);
  if (carry->row_rest > 0) {
    --carry->row_rest;
  } else {
    l = Among(l, ~RowStep(p, l, low, high, carry));
    if (few()) return l;
  }
  if (carry->page_rest > 0) {
    --carry->page_rest;
    return l;
  }
  const PageLeads on = PageStep(p, l, low, high, carry);
  *bad |= on.refused;
  return Among(l, ~on.same);
}

// Where the run that goes through the window at p ends in it (an offset,
// up to kReach past it), or kPast if it goes on past it. p begins a
// character, or continues one that the window before vouched for.
//
// The shape of the characters is checked from the bytes 4..67, each
// against the three before it, so that no byte before p is read; bytes
// 1..3 were checked so by the window before, unless carry->unsure (as for
// the first window). A window where some byte disagrees is looked at again,
// and leaves the next one unsure: the disagreement may belong to a
// character that begins in it.
[[gnu::always_inline]] inline int End(const Byte* p, Carry* carry) {
  const FirstPassLanes low = FirstPass(p), high = FirstPass(p + 32);
  const __m256i disagreeing = _mm256_or_si256(Disagreeing(p + 4), Disagreeing(p + 36));
  const __m256i escaped = _mm256_or_si256(low.kinds, high.kinds);
  const bool shaped = _mm256_testz_si256(disagreeing, Bytes32(0x80));
  if (!shaped || carry->unsure || !_mm256_testz_si256(escaped, escaped)) {
    return EndOfDoubtfulWindow(p, carry, shaped);
  }
  if (NoneSet(low.unknown, high.unknown)) return kPast;
  return FirstUnprintableByRow(p, low.unknown, high.unknown, kPast, carry);
}

// The digits of the window at p (see Digits): byte i's from the low four
// bits of p[i] and the low six of p[i + 1] and p[i + 2], each of the
// four made a hex digit by a shuffle, then interleaved to four bytes a
// lane.
inline void FindDigits(const Byte* p, Digits* digits) {
  const __m256i hex = _mm256_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b',
                                       'c', 'd', 'e', 'f', '0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', 'a', 'b', 'c', 'd', 'e', 'f');
  const auto digit = [&](__m256i v) {
    return _mm256_shuffle_epi8(hex, _mm256_and_si256(v, Bytes32(0x0f)));
  };
  for (int half = 0; half < kWindow; half += 32) {
    const __m256i a = Load32(p + half), b = Load32(p + half + 1), c = Load32(p + half + 2);
    const __m256i d3 = digit(a), d2 = digit(_mm256_srli_epi16(b, 2)), d0 = digit(c);
    const __m256i d1 =
        digit(_mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(b, 2), Bytes32(0x0c)),
                              _mm256_and_si256(_mm256_srli_epi16(c, 4), Bytes32(0x03))));
    // Unpacking works in each 128-bit half: q0 holds lanes 0..3 and 16..19,
    // q1 4..7 and 20..23, q2 8..11 and 24..27, q3 12..15 and 28..31.
    const __m256i high_lo = _mm256_unpacklo_epi8(d3, d2), high_hi = _mm256_unpackhi_epi8(d3, d2);
    const __m256i low_lo = _mm256_unpacklo_epi8(d1, d0), low_hi = _mm256_unpackhi_epi8(d1, d0);
    const __m256i q0 = _mm256_unpacklo_epi16(high_lo, low_lo);
    const __m256i q1 = _mm256_unpackhi_epi16(high_lo, low_lo);
    const __m256i q2 = _mm256_unpacklo_epi16(high_hi, low_hi);
    const __m256i q3 = _mm256_unpackhi_epi16(high_hi, low_hi);
    auto* out = reinterpret_cast<__m256i*>(digits->at[half]);
    _mm256_storeu_si256(out, _mm256_permute2x128_si256(q0, q1, 0x20));
    _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(q2, q3, 0x20));
    _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(q0, q1, 0x31));
    _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(q2, q3, 0x31));
  }
}

// What a kernel that examines its windows with the lookups here adds to
// its masks (see ExaminesWindows): the carry, End and Undecided, and the
// digits of escaped characters.
struct ExaminesAvx2 {
  using Carry = kernels::Carry;
  [[gnu::always_inline]] static Leads Undecided(const Byte* p, const Leads& l, std::uint64_t* bad,
                                                Carry* carry) {
    return kernels::Undecided(p, l, bad, carry);
  }
  [[gnu::always_inline]] static int End(const Byte* p, Carry* carry) {
    return kernels::End(p, carry);
  }
  [[gnu::always_inline]] static void FindDigits(const Byte* p, Digits* digits) {
    kernels::FindDigits(p, digits);
  }
};

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_WINDOW_AVX2_H_

#ifndef KEZ_RENDER_KERNELS_WINDOW_VECTOR_H_
#define KEZ_RENDER_KERNELS_WINDOW_VECTOR_H_

// A window examined whole in vector code, written once for every
// instruction set with byte shuffles: it is compiled against the types
// Vector and Mask (of a vector's lanes) and the few operations on them
// that the kernel's file defines first, from one of the
// render/kernels/vector_*.h headers (a vector of 16, 32 or 64 bytes; a
// window is kChunks of them). Like render/kernels/window.h, it is
// compiled in each kernel, with internal linkage, and includes no
// instruction set's header.
//
// Each chunk of a window is judged in one pass with no branches: escaped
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
// - A few leads left are looked up alone, and so are all those left after
//   kMostSteps steps: no window costs more than that, wherever its
//   characters lie. Where many are, the flat bitmap's word of every byte
//   is found for the window at once, and where the vector has lookups of
//   64 and 256 bytes (Vector::kWideLookups: VBMI, NEON), so is whether
//   each lies in a block printable whole (a byte of a table of every row's
//   pattern of whole blocks) or, of two bytes, is printable (a bitmap of
//   all they reach), and one row, carried from window to window, is
//   decided exactly from its 512 bytes of the bitmap: only what these
//   leave costs a lookup of its own. Where every lead of a window lay in
//   that row, the next tries the row first, and needs nothing else where
//   it decides them all (emoji, a script of plane 1).
// Text keeps to few rows and pages: a window first tries the row of the
// last step of the windows before it, then the ranges, then the pages of
// the last two steps (the last page first where in the window before the
// row and the ranges left it leads), and takes few steps of its own, often
// none. Text that keeps to none (characters drawn from a whole plane)
// takes no step and tries no carried row or page for a while after a step
// that decided few leads (with wide lookups, after a window that needed
// more than kMostSteps, too), and looks its leads up alone.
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

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <iterator>
#include <optional>
#include <utility>

#include "render/kernels/tables.h"
#include "render/kernels/window.h"

namespace render::kernels {
namespace {

// The tables' bytes are read in lanes as x86 and aarch64 store them.
static_assert(std::endian::native == std::endian::little,
              "the vector kernels read the tables' words a byte at a time, lowest first");

constexpr std::size_t kChunks = kWindow / Vector::kSize;
static_assert(kChunks * Vector::kSize == kWindow);

// A window's chunks, of vectors or of what each chunk's lanes hold.
template <class T>
using PerChunk = std::array<T, kChunks>;
using Chunks = PerChunk<Vector>;

// f(c) for each chunk c.
template <class F>
[[gnu::always_inline]] inline auto EachChunk(F f) {
  PerChunk<decltype(f(0))> chunks;
  for (std::size_t c = 0; c < kChunks; ++c) chunks[c] = f(c);
  return chunks;
}

// The window's bytes from p + offset on, in chunks.
[[gnu::always_inline]] inline Chunks LoadChunks(const Byte* p) {
  return EachChunk([p](std::size_t c) { return Load(p + c * Vector::kSize); });
}

// The member `field` of each chunk's T.
template <class T, class M>
[[gnu::always_inline]] inline PerChunk<M> Field(const PerChunk<T>& chunks, M T::*field) {
  return EachChunk([&](std::size_t c) { return chunks[c].*field; });
}

// Whether no lane of any chunk has a bit set (or holds none, of masks),
// or none of those of `bits`.
template <class T>
[[gnu::always_inline]] inline T AnyOf(const PerChunk<T>& chunks) {
  T any = chunks[0];
  for (std::size_t c = 1; c < kChunks; ++c) any = any | chunks[c];
  return any;
}
template <class T>
[[gnu::always_inline]] inline bool NoneSet(const PerChunk<T>& chunks) {
  return None(AnyOf(chunks));
}
[[gnu::always_inline]] inline bool NoneSet(const Chunks& chunks, Vector bits) {
  return None(AnyOf(chunks), bits);
}

// The chunks of b without the bits of a (or the lanes, of masks).
template <class T>
[[gnu::always_inline]] inline PerChunk<T> AndNot(const PerChunk<T>& a, const PerChunk<T>& b) {
  return EachChunk([&](std::size_t c) { return AndNot(a[c], b[c]); });
}

// Bit 7 of each lane of the window, lane i at bit i; or of a window's
// masks, the lanes they hold.
template <class T>
[[gnu::always_inline]] inline std::uint64_t Bits64(const PerChunk<T>& chunks) {
  return TopBits(chunks);
}

[[gnu::always_inline]] inline Vector Equal(Vector v, Byte b) { return Equal(v, Splat(b)); }

// 0xff in the lanes whose byte is `first` or more, in unsigned order: as
// signed bytes, each moved down by 0x80.
[[gnu::always_inline]] inline Vector AtLeast(Vector v, Byte first) {
  return GreaterSigned(v ^ Splat(0x80), Splat(static_cast<Byte>((first - 1) ^ 0x80)));
}

// 0xff in the lanes that hold continuation bytes (0x80..0xbf, below -64 as
// signed bytes).
[[gnu::always_inline]] inline Vector Continuations(Vector v) {
  return GreaterSigned(Splat(kFirstLead), v);
}

// The lanes that hold leads of three bytes (0xe0..0xef).
[[gnu::always_inline]] inline Mask ThreeByteLeads(Vector v) {
  return EqualMask(v & Splat(0xf0), Splat(kFirstThreeByteLead));
}

// What a window's bytes are, as masks (see Classifies): escaped ASCII and
// high bytes; and of the high bytes, continuation bytes and the leads of
// three bytes and more and of four.
[[gnu::always_inline]] inline Masks ClassifyWindow(const Byte* p) {
  const Chunks bytes = LoadChunks(p);
  // Special or high in three tests: as signed bytes, v + 1 is below 0x21
  // for the controls (1..0x20), DEL (0x80) and the high bytes (0x81..0xff,
  // and 0 for 0xff); the quote and the backslash are compared for.
  const Chunks marked = EachChunk([&](std::size_t c) {
    const Vector v = bytes[c];
    return GreaterSigned(Splat(0x21), Add(v, Splat(1))) | Equal(v, '"') | Equal(v, '\\');
  });
  if (NoneSet(marked)) return {0, 0};
  const std::uint64_t high = Bits64(bytes);
  return {Bits64(marked) & ~high, high};
}
[[gnu::always_inline]] inline HighMasks ClassifyHighBytes(const Byte* p) {
  const Chunks bytes = LoadChunks(p);
  return {Bits64(EachChunk([&](std::size_t c) { return Continuations(bytes[c]); })),
          Bits64(EachChunk([&](std::size_t c) { return AtLeast(bytes[c], kFirstThreeByteLead); })),
          Bits64(EachChunk([&](std::size_t c) { return AtLeast(bytes[c], kFirstFourByteLead); }))};
}

// The bits of one byte, lowest first, in each lane of 16.
alignas(16) constexpr Byte kBitOf[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};

// 1 << (z & 7), for each lane (z < 16), and none where z has bit 7 set.
[[gnu::always_inline]] inline Vector BitOf(Vector z) { return Lookup16(Repeat16(kBitOf), z); }

// Row x of `grid` in each lane (x < 16; none where x has bit 7 set).
[[gnu::always_inline]] inline Vector Row(const Grid& grid, Vector x) {
  return Lookup16(Repeat16(grid.row), x);
}

// The kinds of escaped ASCII, a bit each: what KindsOf finds.
constexpr Byte kControl = 1;    // 0x00..0x1f
constexpr Byte kQuote = 2;      // '"'
constexpr Byte kBackslash = 4;  // '\\'
constexpr Byte kDelete = 8;     // 0x7f

// By a nibble of a byte, the high one or the low one, the kinds it may be:
// a byte is of the kinds that both its nibbles allow.
struct KindTable {
  alignas(16) Byte by_high[16];
  alignas(16) Byte by_low[16];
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

// By a byte's nibbles hi and lo, the kinds of escaped ASCII it may be; none
// for a high byte.
[[gnu::always_inline]] inline Vector KindsOf(Vector hi, Vector lo) {
  return Lookup16(Repeat16(kKinds.by_high), hi) & Lookup16(Repeat16(kKinds.by_low), lo);
}

// The bytes of each lane's character and what kind each begins.
struct Lanes {
  Vector a, n1, n2, n3;      // the byte and the three after it
  Vector cont;               // continuation bytes
  Vector lead, three, four;  // leads (0xc0 and above), of three bytes and more, of four
  Vector c1, c2, c3, c4;     // whether the byte 1..4 on is a continuation byte
  Vector kinds;              // nonzero where ASCII is escaped: controls, DEL, quote, backslash
};

// Reads four bytes past the chunk at p.
[[gnu::always_inline]] inline Lanes ClassifyChunk(const Byte* p) {
  Lanes l;
  l.a = Load(p);
  l.n1 = Load(p + 1);
  l.n2 = Load(p + 2);
  l.cont = Continuations(l.a);
  l.lead = AtLeast(l.a, kFirstLead);
  l.three = AtLeast(l.a, kFirstThreeByteLead);
  l.four = AtLeast(l.a, kFirstFourByteLead);
  l.c1 = Continuations(l.n1);
  l.c2 = Continuations(l.n2);
  l.n3 = Load(p + 3);
  l.c3 = Continuations(l.n3);
  l.c4 = Continuations(Load(p + 4));
  const Vector low_nibble = Splat(0x0f);
  l.kinds = KindsOf(ShiftRight<4>(l.a) & low_nibble, l.a & low_nibble);
  return l;
}

// Lanes::kinds as a mask, where a run must end.
[[gnu::always_inline]] inline Vector Escaped(Vector kinds) { return GreaterSigned(kinds, Zero()); }

// Bit 7 set in the lanes of the chunk `v` whose being a continuation byte
// disagrees with the bytes before them, b1, b2 and b3 (one, two and three
// bytes back): a continuation byte that no lead there asks for, or a byte
// that one asks for and that is not a continuation byte.
[[gnu::always_inline]] inline Vector Disagreeing(Vector v, Vector b1, Vector b2, Vector b3) {
  // A byte less a lead's first byte less 0x80, saturated, has bit 7 set
  // where it is at least that lead: one that asks for the byte 1, 2 or 3 on.
  const auto asks = [](Vector b, Byte first) {
    return SubtractSaturated(b, Splat(static_cast<Byte>(first - 0x80)));
  };
  const Vector claimed =
      asks(b1, kFirstLead) | asks(b2, kFirstThreeByteLead) | asks(b3, kFirstFourByteLead);
  return claimed ^ Continuations(v);
}

// The same for the chunk at p, against the three bytes before p and on.
[[gnu::always_inline]] inline Vector Disagreeing(const Byte* p) {
  return Disagreeing(Load(p), Load(p - 1), Load(p - 2), Load(p - 3));
}

// Whether bytes 1..3 at p disagree so with the characters that begin at
// bytes 0..2, for a window whose first bytes no window before checked:
// as if the bytes before p were ASCII.
inline bool LeadingDisagree(const Byte* p) {
  for (int i = 1; i <= 3; ++i) {
    const bool claimed = (i >= 1 && p[i - 1] >= kFirstLead) ||
                         (i >= 2 && p[i - 2] >= kFirstThreeByteLead) ||
                         (i >= 3 && p[i - 3] >= kFirstFourByteLead);
    if (claimed != rules::IsContinuation(p[i])) return true;
  }
  return false;
}

// The three-byte leads in the chunk at p that the grid of ranges vouches
// for.
[[gnu::always_inline]] inline Mask InRange(const Byte* p) {
  const Vector a = Load(p);
  const Vector row = Row(kThreeRanges, a & Splat(0x0f));
  const Vector z = ShiftRight<3>(Load(p + 1)) & Splat(0x07);
  return HasBitMask(row, BitOf(z)) & ThreeByteLeads(a);
}

// The three-byte leads of the window at p that the grid of ranges vouches
// for.
[[gnu::always_inline]] inline PerChunk<Mask> InRanges(const Byte* p) {
  return EachChunk([p](std::size_t c) { return InRange(p + c * Vector::kSize); });
}

// Printable(p) for a lead of any length.
bool Printable(const Byte* p) {
  return p[0] >= kFirstFourByteLead    ? Printable4(p)
         : p[0] >= kFirstThreeByteLead ? Printable3(p)
                                       : Printable2(p);
}

// 0xff where the byte `last`, a character's last, is at either end of its
// block of 64 (0x80 or 0xbf), where the rows do not vouch.
[[gnu::always_inline]] inline Vector AtEdge(Vector last) {
  return Equal(Add(last, Splat(1)) & Splat(0x3e), 0);
}

// Of one row: the lanes whose character is in it (`same`), and those whose
// block vouches for it (`vouched`): a block printable whole, or one
// printable inside for a character at neither end.
struct InRow {
  Mask same, vouched;
};
[[gnu::always_inline]] inline InRow VouchedInRow(Mask same, const Blocks& row, Vector block,
                                                 Vector last) {
  // A row printable whole (most of CJK's in planes 2 and 3) vouches for
  // all its characters.
  if (row.whole == ~std::uint64_t{0}) return {same, same};
  // The two words as one lookup table, inner then whole: a character at
  // an end of its block looks in the second, by bit 3 of its index.
  static_assert(sizeof(Blocks) == 16 && offsetof(Blocks, whole) == 8);
  const Vector words = Repeat16(reinterpret_cast<const Byte*>(&row));
  const Vector byte = (ShiftRight<3>(block) & Splat(0x07)) | (AtEdge(last) & Splat(0x08));
  const Mask has = HasBitMask(Lookup16(words, byte), BitOf(block & Splat(0x07)));
  return {same, same & has};
}

// A chunk of a window: each byte and the three after it, all a row or a
// page asks of a lane.
struct Near {
  Vector a, n1, n2, n3;
};
[[gnu::always_inline]] inline PerChunk<Near> NearAt(const Byte* p) {
  return EachChunk([p](std::size_t c) {
    const Byte* q = p + c * Vector::kSize;
    return Near{Load(q), Load(q + 1), Load(q + 2), Load(q + 3)};
  });
}

// The row `blocks` of the character whose first bytes are `key` (a lead of
// `length` bytes), in the lanes l.
template <int length>
[[gnu::always_inline]] inline InRow LanesInRow(const Byte* key, const Blocks& blocks,
                                               const Near& l) {
  const Vector low6 = Splat(0x3f);
  if constexpr (length == 2) {
    return VouchedInRow(EqualMask(l.a & Splat(0xe0), Splat(kFirstLead)), blocks, l.a & Splat(0x1f),
                        l.n1);
  } else if constexpr (length == 3) {
    return VouchedInRow(EqualMask(l.a, Splat(key[0])), blocks, l.n1 & low6, l.n2);
  } else {
    return VouchedInRow(EqualMask(l.a, Splat(key[0])) & EqualMask(l.n1, Splat(key[1])), blocks,
                        l.n2 & low6, l.n3);
  }
}

// Of the window's chunks `near`, the lanes that LanesInRow finds in the
// row and those it vouches for; the same for a lead of any length, chosen
// once for all chunks.
using RowLanes = PerChunk<InRow>;
template <int length>
[[gnu::always_inline]] inline RowLanes ChunksInRow(const Byte* key, const Blocks& blocks,
                                                   const PerChunk<Near>& near) {
  return EachChunk([&](std::size_t c) { return LanesInRow<length>(key, blocks, near[c]); });
}
[[gnu::always_inline]] inline RowLanes ChunksInRow(const Byte* key, int length,
                                                   const Blocks& blocks,
                                                   const PerChunk<Near>& near) {
  switch (length) {
    case 2:
      return ChunksInRow<2>(key, blocks, near);
    case 3:
      return ChunksInRow<3>(key, blocks, near);
    default:
      return ChunksInRow<4>(key, blocks, near);
  }
}

// The same as bits, a lead each.
struct RowLeads {
  std::uint64_t same, vouched;
};
[[gnu::always_inline]] inline RowLeads LeadsInRow(const Byte* key, int length, const Blocks& blocks,
                                                  const PerChunk<Near>& near) {
  const RowLanes in = ChunksInRow(key, length, blocks, near);
  return {Bits64(Field(in, &InRow::same)), Bits64(Field(in, &InRow::vouched))};
}

// Where fewer leads than this are left, each is looked up alone: a step
// of FirstUnprintable's costs more than that.
constexpr int kFewLeads = 3;

// The pages of 256 code points above the generated table's limit that hold
// printable code points, from its ranges (the variation selectors of plane
// 14): a bit a code point, byte k for the code points 8k..8k+7, lowest
// first, as the table's pages are stored.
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
// generated table, whose words are stored with byte k holding the code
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
// are in the offset), and the page's bits, each half in every lane of 16.
// Built once for a step, and carried to the next windows.
struct Page {
  int length = 0;  // 0 for none
  Vector lead, second, third, lower, upper;
};
inline Page PageAt(const Byte* q, int length, const Byte* bits) {
  Byte shared[3] = {};
  for (int k = 0; k < length - 1; ++k) shared[k] = k == length - 2 ? q[k] & 0xfc : q[k];
  return {length,           Splat(shared[0]), Splat(shared[1]),
          Splat(shared[2]), Repeat16(bits),   Repeat16(bits + 16)};
}

// The lanes whose character is on the page (`same`), and those of them
// that are printable (`printable`), by the page's bits. A character's last
// two bytes give its offset in the page: the low two bits of one and the
// six of the other.
struct OnPage {
  Mask same, printable;
};
template <int length>
[[gnu::always_inline]] inline OnPage LanesOnPage(const Page& page, const Near& l) {
  const auto top6 = [](Vector v) { return v & Splat(0xfc); };
  Mask same;
  Vector hi, lo;
  if constexpr (length == 2) {  // C0 and C1 share the page of C2 and C3
    same = AndNot(EqualMask(l.a & Splat(0xfe), Splat(kFirstLead)), EqualMask(top6(l.a), page.lead));
    hi = l.a, lo = l.n1;
  } else if constexpr (length == 3) {
    same = EqualMask(l.a, page.lead) & EqualMask(top6(l.n1), page.second);
    hi = l.n1, lo = l.n2;
  } else {
    same = EqualMask(l.a, page.lead) & EqualMask(l.n1, page.second) &
           EqualMask(top6(l.n2), page.third);
    hi = l.n2, lo = l.n3;
  }
  // The byte of the page's 32 that holds the character's bit: bit 0 of hi
  // and the top three of the low six of lo in its half; bit 1 of hi, the
  // offset's bit 7, chooses the upper half.
  const Vector byte = ShiftLeft<3>(hi & Splat(0x01)) | (ShiftRight<3>(lo) & Splat(0x07));
  // ShiftLeft<6>'s bit 7 is hi's bit 1, whatever it shifts in below.
  const Vector row =
      Select(TopBitMask(ShiftLeft<6>(hi)), Lookup16(page.lower, byte), Lookup16(page.upper, byte));
  return {same, same & HasBitMask(row, BitOf(lo & Splat(0x07)))};
}

// Of the window's chunks `near`, the lanes that LanesOnPage finds on the
// page, and which of them are printable; for a page of any length, chosen
// once for all chunks.
using PageLanes = PerChunk<OnPage>;
template <int length>
[[gnu::always_inline]] inline PageLanes ChunksOnPage(const Page& page, const PerChunk<Near>& near) {
  return EachChunk([&](std::size_t c) { return LanesOnPage<length>(page, near[c]); });
}
[[gnu::always_inline]] inline PageLanes ChunksOnPage(const Page& page, const PerChunk<Near>& near) {
  switch (page.length) {
    case 2:
      return ChunksOnPage<2>(page, near);
    case 3:
      return ChunksOnPage<3>(page, near);
    default:
      return ChunksOnPage<4>(page, near);
  }
}

// The leads on the page and those of them that are not printable, a bit
// each.
struct PageLeads {
  std::uint64_t same, refused;
};
[[gnu::always_inline]] inline PageLeads LeadBits(const PageLanes& on) {
  const PerChunk<Mask> same = Field(on, &OnPage::same);
  return {Bits64(same), Bits64(AndNot(Field(on, &OnPage::printable), same))};
}
[[gnu::always_inline]] inline PageLeads LeadsOnPage(const Page& page, const PerChunk<Near>& near) {
  return LeadBits(ChunksOnPage(page, near));
}

// A row that no lead's code point is in (they are below 0x40).
constexpr Byte kNoRow = 0xff;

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
  // tries the last page first, in line, until the pages take none of the
  // leads left (with wide lookups, fewer than half).
  bool page_first = false;
  // How many windows go by before FirstUnprintable takes steps again,
  // after one whose steps decided few leads, and how many the last such
  // rest was (0 after a window whose steps were worth it).
  int step_rest = 0;
  int rest_length = 0;
  // With wide lookups, the row (code point >> 12, below the flat bitmap's
  // limit) whose leads UnprintableEach decides exactly from the bitmap;
  // kNoRow for none.
  Byte exact_row = kNoRow;
  // How many windows go by before the row is tried again, after one where
  // it decided none.
  int exact_rest = 0;
  // Whether every lead of the last window that tried the row was in it:
  // the next tries it first, and without the lookups at once where it
  // decides every lead.
  bool exact_first = false;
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
// printable, each looked up alone, in a loop for each length: for a few.
[[gnu::always_inline]] inline std::uint64_t UnprintableByLength(const Byte* p,
                                                                std::uint64_t leads) {
  const HighMasks h = ClassifyHighBytes(p);
  std::uint64_t refused = 0;
  MarkUnprintable<Printable2>(p, leads & ~h.three, &refused);
  MarkUnprintable<Printable3>(p, leads & h.three & ~h.four, &refused);
  MarkUnprintable<Printable4>(p, leads & h.four, &refused);
  return refused;
}

// A word of the flat bitmap none of whose code points is printable (the
// first surrogates'): the word of every form the rules refuse.
constexpr std::uint32_t kNoneWord = 0xd800 >> 6;
static_assert(unicode::kFlat.word[kNoneWord] == 0);

// For each byte of a window, as if it began a character whose
// continuation bytes are there: the word of the flat bitmap that holds its
// code point, as the word's top six bits and its low six, and the code
// point's bit in the word. Overlong forms (C0 and C1, E0 below A0, F0
// below 90) get kNoneWord.
struct Words {
  alignas(64) Byte word_high[kWindow];
  alignas(64) Byte word_low[kWindow];
  alignas(64) Byte bit[kWindow];
};

// Of the bytes of a window that FindWords takes as leads: those whose
// code points lie past the flat bitmap (F1 and on), which it leaves out,
// and the others that it vouches for at once (none without wide lookups).
struct Found {
  std::uint64_t beyond, vouched;
};

// Each lane of a chunk as if it began a character whose continuation
// bytes are there: its length (`three`: the lanes of three bytes and
// more), its code point's bits 17..12 (`high`, its row; 0 for two bytes),
// 11..6 (`low`, its block in the row) and 5..0 (`bit`), and whether it is
// a form the rules refuse (`overlong`: C0 and C1, E0 below A0, F0 below
// 90) or lies past the flat bitmap (`beyond`: F1 and on). The lanes are
// held as Masks, in the form the lookups at once combine them in.
struct WouldBe {
  Mask three, overlong, beyond;
  Vector high, low, bit;
};
[[gnu::always_inline]] inline WouldBe WouldBeAt(const Byte* q) {
  const Vector low6 = Splat(0x3f);
  const Vector a = Load(q), n1 = Load(q + 1), n2 = Load(q + 2);
  const Mask three = AtLeastMask(a, kFirstThreeByteLead);
  const Mask four = AtLeastMask(a, kFirstFourByteLead);
  const Mask f0 = EqualMask(a, Splat(kFirstFourByteLead));
  // As signed bytes, a lead below C2 is below it, and so is a continuation
  // byte below A0 or 90.
  const Mask overlong =
      AndNot(three, GreaterSignedMask(Splat(0xc2), a)) |
      (EqualMask(a, Splat(kFirstThreeByteLead)) & GreaterSignedMask(Splat(0xa0), n1)) |
      (f0 & GreaterSignedMask(Splat(0x90), n1));
  // Of two bytes, the lead's five bits are the block; of three, the lead's
  // four the row and the second's six the block; of four from F0, the
  // second's six and the third's.
  return {three,
          overlong,
          AndNot(f0, four),
          Select(four, Select(three, Zero(), a & Splat(0x0f)), n1 & low6),
          Select(four, Select(three, a & Splat(0x1f), n1 & low6), n2 & low6),
          Select(four, Select(three, n1, n2), Load(q + 3)) & low6};
}

// The 512 bytes of the flat bitmap for row x of planes 0 to 3 (x < 64),
// byte k holding the code points 0x1000 x + 8 k on, lowest first.
inline const Byte* RowBytes(Byte x) {
  return reinterpret_cast<const Byte*>(&unicode::kFlat.word[64 * (x & 0x3f)]);
}

// Of the lanes whose low six bits of a block `block` and bit `bit` index
// a row's 512 bytes (`bytes`), those where the bitmap has the bit; a block
// below 32 needs only the first 256.
template <class V>
[[gnu::always_inline]] inline Mask HasBit(const Byte* bytes, V block, V bit, bool two_bytes) {
  const V key = (ShiftLeft<3>(block) & Splat(0xf8)) | (ShiftRight<3>(bit) & Splat(0x07));
  const V byte = two_bytes ? Lookup256(bytes, key)
                           : Select(TopBitMask(ShiftLeft<2>(block)), Lookup256(bytes, key),
                                    Lookup256(bytes + 256, key));
  return HasBitMask(byte, BitOf(bit & Splat(0x07)));
}

// The lanes that the lookups of every lead at once vouch for: a
// character of three or four bytes (below the flat bitmap's limit) in a
// block printable whole, by its row's pattern of whole blocks and the
// block's bit in it, or a printable one of two bytes, by the flat bitmap
// (row 0's first 256 bytes). A template, so that a vector without wide
// lookups (Vector::kWideLookups) never compiles it.
template <class V = Vector>
[[gnu::always_inline]] inline Mask VouchedAtOnce(const WouldBe& w) {
  const V high = w.high, low = w.low, bit = w.bit;
  const V low3 = Splat(0x07);
  const V whole_key = (ShiftLeft<3>(Lookup64(kWholePatterns.of_row.data(), high)) & Splat(0xf8)) |
                      (ShiftRight<3>(low) & low3);
  const Mask whole =
      HasBitMask(Lookup256(kWholePatterns.bytes.data(), whole_key), BitOf(low & low3));
  const Mask two = HasBit(RowBytes(0), low, bit, true);
  return AndNot(w.overlong | w.beyond, (w.three & whole) | AndNot(w.three, two));
}

// Of the lanes `w`, those in row `row` of planes 0 to 3, as three or four
// bytes, and those of them that are printable, by the row's 512 bytes of
// the flat bitmap.
template <class V = Vector>
[[gnu::always_inline]] inline std::array<Mask, 2> LanesInExactRow(const WouldBe& w, Byte row) {
  const V low = w.low, bit = w.bit;
  const Mask in = AndNot(w.overlong | w.beyond, EqualMask(w.high, Splat(row)) & w.three);
  return {in, in & HasBit(RowBytes(row), low, bit, false)};
}

// Fills *words for the window at p.
[[gnu::always_inline]] inline Found FindWords(const Byte* p, Words* words) {
  const PerChunk<std::array<Mask, 2>> found = EachChunk([&](std::size_t c) {
    const std::size_t at = c * Vector::kSize;
    const WouldBe w = WouldBeAt(p + at);
    Store(words->word_high + at, Select(w.overlong, w.high, Splat(kNoneWord >> 6)));
    Store(words->word_low + at, Select(w.overlong, w.low, Splat(kNoneWord & 0x3f)));
    Store(words->bit + at, w.bit);
    if constexpr (Vector::kWideLookups) {
      return std::array{w.beyond, VouchedAtOnce<>(w)};
    } else {
      return std::array{w.beyond, NoLanes()};
    }
  });
  return {Bits64(EachChunk([&](std::size_t c) { return found[c][0]; })),
          Bits64(EachChunk([&](std::size_t c) { return found[c][1]; }))};
}

// The leads of the window at p in row `row`, and those of them that are
// not printable, decided exactly.
struct InRowExactly {
  std::uint64_t in, refused;
};
template <class V = Vector>
[[gnu::always_inline]] inline InRowExactly LeadsInExactRow(const Byte* p, Byte row) {
  const PerChunk<std::array<Mask, 2>> lanes = EachChunk(
      [&](std::size_t c) { return LanesInExactRow<V>(WouldBeAt(p + c * Vector::kSize), row); });
  const std::uint64_t in = Bits64(EachChunk([&](std::size_t c) { return lanes[c][0]; }));
  return {in, in & ~Bits64(EachChunk([&](std::size_t c) { return lanes[c][1]; }))};
}

// Where at least this many leads are looked up alone, their words are
// found for the whole window first: those in blocks printable whole, and
// two-byte ones, are decided at once, and each of the others costs two
// loads and a shift, in one loop whatever their lengths.
constexpr int kManyLeads = 4;

// Where the row decided exactly decides fewer than kExactWorth of the
// leads that the lookups at once leave, the next kWindowsWithoutExactRows
// windows leave it out: text without locality would pay for it in every
// window.
constexpr int kExactWorth = 1;
constexpr int kWindowsWithoutExactRows = 8;

// Of the leads *alone of the window at p, whose words are `words`: those
// in the row carried to decide exactly, taken out of *alone, that are not
// printable. The row is that of the first lead left by the window before;
// where it decides fewer than kExactWorth, it rests for
// kWindowsWithoutExactRows windows. `leads` are all the window's leads
// below the flat bitmap's limit, for Carry::exact_first; `known`, the
// row's leads where this window has looked them up already.
template <class V = Vector>
[[gnu::always_inline]] inline std::uint64_t UnprintableInExactRow(
    const Byte* p, std::uint64_t* alone, Carry* carry, const Words& words, std::uint64_t leads,
    const std::optional<InRowExactly>& known) {
  std::uint64_t refused = 0;
  bool tried = false;
  if (carry->exact_rest > 0) {
    --carry->exact_rest;
  } else if (carry->exact_row != kNoRow) {
    const InRowExactly in = known ? *known : LeadsInExactRow<V>(p, carry->exact_row);
    carry->exact_first = (leads & ~in.in) == 0;
    if (__builtin_popcountll(in.in & *alone) < kExactWorth) {
      carry->exact_rest = kWindowsWithoutExactRows;
    }
    refused = in.refused & *alone;
    *alone &= ~in.in;
    tried = true;
  }
  // A new row where this one left leads, for the next window that tries.
  if (*alone != 0 && (tried || carry->exact_rest <= 1)) {
    carry->exact_row = words.word_high[LowestBit(*alone)];
  }
  return refused;
}

// Of the leads `leads` in the window at p, each looked up alone, some of
// those whose character is not printable, the first among them: all that
// is asked is where the run ends.
[[gnu::always_inline]] inline std::uint64_t UnprintableEachInLine(const Byte* p,
                                                                  std::uint64_t leads,
                                                                  Carry* carry) {
  if (__builtin_popcountll(leads) < kManyLeads) return UnprintableByLength(p, leads);
  std::optional<InRowExactly> in_row;
  if constexpr (Vector::kWideLookups) {
    // Text that keeps to a row (emoji, a script of plane 1) needs no more.
    if (carry->exact_first && carry->exact_rest == 0) {
      in_row = LeadsInExactRow<>(p, carry->exact_row);
      if ((leads & ~in_row->in) == 0) return in_row->refused & leads;
      carry->exact_first = false;
    }
  }
  Words words;
  const Found found = FindWords(p, &words);
  const std::uint64_t beyond = found.beyond & leads;
  std::uint64_t alone = leads & ~beyond & ~found.vouched;
  std::uint64_t refused = 0;
  if constexpr (Vector::kWideLookups) {
    if (alone != 0) {
      refused = UnprintableInExactRow(p, &alone, carry, words, leads & ~beyond, in_row);
    }
  }
  for (std::uint64_t left = alone; left != 0; left &= left - 1) {
    // Unsigned, and from countr_zero, so that it indexes the words with
    // no sign extension: LowestBit's int cost one a lead (plane 1 at
    // random 1.03 to 1.04 times as fast without).
    const auto i = static_cast<std::size_t>(std::countr_zero(left));
    const std::uint32_t word = std::uint32_t{words.word_high[i]} << 6 | words.word_low[i];
    // The loop ends at the first refusal, by a branch that text hardly
    // ever takes, rather than make each lead's bit of `refused` (plane 1
    // at random 1.11 times as fast).
    if (((unicode::kFlat.word[word] >> words.bit[i]) & 1) == 0) {
      refused |= std::uint64_t{1} << i;
      break;
    }
  }
  // Rare (planes 4 to 16), and a call that takes `refused` through memory.
  if (beyond != 0) MarkUnprintable<Printable4>(p, beyond, &refused);
  return refused;
}

// The same, out of line (unused where the vector has wide lookups).
[[gnu::noinline, maybe_unused]] std::uint64_t UnprintableEachOutOfLine(const Byte* p,
                                                                       std::uint64_t leads,
                                                                       Carry* carry) {
  return UnprintableEachInLine(p, leads, carry);
}

// The same, in line only where the vector has wide lookups: text without
// locality spends most of its time there, and ran 7 to 20 % faster so
// with AVX-512. Without them, in line made CJK and emoji 3 to 5 % slower
// with AVX2 (the windows that pass keep fewer registers).
[[gnu::always_inline]] inline std::uint64_t UnprintableEach(const Byte* p, std::uint64_t leads,
                                                            Carry* carry) {
  if constexpr (Vector::kWideLookups) {
    return UnprintableEachInLine(p, leads, carry);
  } else {
    return UnprintableEachOutOfLine(p, leads, carry);
  }
}

// Steps a window takes at most: a step costs as much as several leads
// looked up alone, and text whose characters jump between pages would
// take a step for each few of them. What the steps leave is looked up
// alone, so that no window costs more than that. Where a step is wasted
// (Wasted: it decides fewer than kStepWorth leads and leaves at least
// kCrowded), the next windows take none, nor try the last row and pages
// (FirstUnprintableByRow): kWindowsWithoutSteps of them, and with wide
// lookups twice as many each time the window after them fares no better,
// up to kLongestRest, so that text without locality pays for a step in 65
// windows; text that comes back to a script finds its steps again within
// as many. With wide lookups, leads looked up alone cost less, most of
// them decided at once, so a step is worth it only for more leads, a
// window that needs more than kMostSteps rests too, and only a page's
// step that was worth it ends the doubling, unless the row decided exactly
// took every lead of the last window that looked its leads up alone: text
// that keeps to a row whose blocks have holes (U+1C000, U+1B000) takes a
// page's step now and then that decides many, but the row decides them
// all for less (1.25 to 1.35 times as fast so). Without wide lookups, the
// steps and rests stay as they were measured for those kernels.
constexpr int kMostSteps = 3;
constexpr int kStepWorth = Vector::kWideLookups ? 8 : 2;
constexpr int kCrowded = 6;
constexpr int kWindowsWithoutSteps = 8;
constexpr int kLongestRest = Vector::kWideLookups ? 64 : kWindowsWithoutSteps;

// Whether a step that left `unknown` of the leads `undecided` was not worth
// it. With wide lookups, a row's step never is (it only counts for
// nothing: the lookups at once vouch for what it does), and a page's is
// unless it decides many leads or all that are left, however few it
// leaves: text that keeps to a few pages goes on with its steps.
[[gnu::always_inline]] inline bool Wasted(std::uint64_t undecided, std::uint64_t unknown,
                                          bool by_row) {
  const int decided = __builtin_popcountll(undecided & ~unknown);
  if constexpr (Vector::kWideLookups) {
    return !by_row && unknown != 0 && decided < kStepWorth;
  } else {
    return __builtin_popcountll(unknown) >= kCrowded && decided < kStepWorth;
  }
}

// Makes the next windows take no step: kWindowsWithoutSteps of them, or
// twice as many as the last rest, up to kLongestRest.
inline void Rest(Carry* carry) {
  carry->rest_length = std::clamp(2 * carry->rest_length, kWindowsWithoutSteps, kLongestRest);
  carry->step_rest = carry->rest_length;
}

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
  const PerChunk<Near> near = NearAt(p);
  std::uint64_t refused = 0;
  const auto first = [&] { return FirstOr(refused, end); };
  // The next windows rest, and this one's leads left are looked up alone.
  const auto rest = [&] {
    Rest(carry);
    return FirstOr(refused | UnprintableEach(p, unknown, carry), end);
  };
  bool paid = false;  // a page's step was worth it
  for (int steps = 0; unknown != 0 && LowestBit(unknown) < first(); ++steps) {
    if (steps == kMostSteps) {
      if constexpr (Vector::kWideLookups) return rest();
      refused |= UnprintableEach(p, unknown, carry);
      break;
    }
    const std::uint64_t undecided = unknown;
    bool by_row = false, by_page = false;
    const int i = LowestBit(unknown);
    const Byte* q = p + i;
    const int length = LeadLength(q);
    const bool few = __builtin_popcountll(unknown) < kFewLeads;
    if (const Blocks& blocks = BlocksOf(q, length); !few && RowVouches(q, length, blocks)) {
      unknown &= ~LeadsInRow(q, length, blocks, near).vouched;
      CarryRow(carry, q, length, blocks);
      by_row = true;
    } else if (const rules::Decoded decoded =
                   few ? rules::kInvalid : rules::DecodeMultibyte(q, q + length);
               decoded.length == 0) {
      refused |= std::uint64_t{!Printable(q)} << i;
      unknown &= unknown - 1;
    } else {
      // A page decides only from a well-formed character: its mates share
      // its first bytes, and so its form.
      CarryPage(carry, q, length, PageBits(decoded.code >> 8));
      const PageLeads on = LeadsOnPage(carry->page, near);
      refused |= on.refused;
      unknown &= ~on.same;
      by_page = true;
    }
    if (!few && Wasted(undecided, unknown, by_row)) return rest();
    paid = paid || by_page;
  }
  if (!Vector::kWideLookups || (paid && !carry->exact_first)) carry->rest_length = 0;
  return first();
}

// The first offset in `bits` plus `after`, or kPast.
int First(std::uint64_t bits, int after) { return bits == 0 ? kPast : LowestBit(bits) + after; }

// Where the run ends in the window at p, which may have a misshapen
// character: at escaped ASCII, at a lead that lacks continuation bytes, or
// at a continuation byte that follows a complete character. Out of line, so
// that the first pass, which passes most windows, keeps its vector
// registers for itself rather than keep its lanes for this one.
[[gnu::noinline]] int RefusedEnd(const Byte* p) {
  const PerChunk<Lanes> lanes =
      EachChunk([p](std::size_t c) { return ClassifyChunk(p + c * Vector::kSize); });
  const auto first = [&](auto of, int after) {
    return First(Bits64(EachChunk([&](std::size_t c) { return of(lanes[c]); })), after);
  };
  const int at = first(
      [](const Lanes& l) {
        return Escaped(l.kinds) | AndNot(l.c1, l.lead) | AndNot(l.c2, l.three) |
               AndNot(l.c3, l.four);
      },
      0);
  const int after_ascii = first([](const Lanes& l) { return AndNot(l.cont | l.lead, l.c1); }, 1);
  const int after_two =
      first([](const Lanes& l) { return AndNot(l.three, l.lead) & l.c1 & l.c2; }, 2);
  const int after_three =
      first([](const Lanes& l) { return AndNot(l.four, l.three) & l.c1 & l.c2 & l.c3; }, 3);
  const int after_four =
      first([](const Lanes& l) { return l.four & l.c1 & l.c2 & l.c3 & l.c4; }, 4);
  return std::min({at, after_ascii, after_two, after_three, after_four});
}

// Each lane's key, for the grid of whole leads and the kinds of escaped
// ASCII: its byte, or after F0 the byte after it, so that the nibbles
// serve both. The grid vouches for a lead by itself, and for F0 by its
// second byte (at bit (key >> 4) & 7 of row key & 0x0f).
struct GridKey {
  Vector a, hi, lo;  // the chunk's bytes, and their keys' nibbles
};
[[gnu::always_inline]] inline GridKey GridKeyOf(const Byte* p) {
  const Vector a = Load(p);
  const Vector key = Select(EqualMask(a, Splat(kFirstFourByteLead)), a, Load(p + 1));
  const Vector low_nibble = Splat(0x0f);
  return {a, ShiftRight<4>(key) & low_nibble, key & low_nibble};
}

// The lanes whose key the grid of whole leads vouches for.
[[gnu::always_inline]] inline Mask VouchedByLead(const GridKey& k) {
  return HasBitMask(Row(kLeads, k.lo), BitOf(k.hi));
}

// The leads of the window at p that the grid of whole leads vouches for.
[[gnu::always_inline]] inline std::uint64_t VouchedByLeads(const Byte* p) {
  return Bits64(
      EachChunk([p](std::size_t c) { return VouchedByLead(GridKeyOf(p + c * Vector::kSize)); }));
}

// What the first pass finds in a chunk: the kinds of escaped ASCII, as in
// Lanes, and the leads that the grid does not vouch for. The key has its
// byte's kinds (none) wherever the shape is right, a continuation byte
// after F0; where it is not, the kinds go unread: RefusedEnd decides.
struct FirstPassLanes {
  Vector kinds;
  Mask unknown;
};
[[gnu::always_inline]] inline PerChunk<FirstPassLanes> FirstPass(const Byte* p) {
  return EachChunk([p](std::size_t c) {
    const GridKey k = GridKeyOf(p + c * Vector::kSize);
    return FirstPassLanes{KindsOf(k.hi, k.lo),
                          AndNot(VouchedByLead(k), AtLeastMask(k.a, kFirstLead))};
  });
}

// The first of the leads `unknown` in the window at p, before `end`, whose
// character is not printable, or `end`, after the last window's page, which
// found the leads `on`: FirstUnprintable decides the rest. Where the pages
// found none of the leads (with wide lookups, fewer than half), the next
// windows no longer try them first: text that spreads over many pages of
// a row (the Hangul of row U+D000) ran at 0.7 of the speed so, each page
// finding a few leads a window. Without wide lookups the same made all of
// the BMP at random 10 % slower with AVX2.
[[gnu::always_inline]] inline int FirstUnprintableAfterPage(const Byte* p, std::uint64_t unknown,
                                                            const PageLeads& on, int end,
                                                            Carry* carry) {
  const int found = __builtin_popcountll(on.same & unknown);
  if (Vector::kWideLookups ? 2 * found < __builtin_popcountll(unknown) : found == 0) {
    carry->page_first = false;
  }
  unknown &= ~on.same;
  if (on.refused != 0) end = std::min(end, LowestBit(on.refused));
  if (unknown == 0 || LowestBit(unknown) >= end) return end;
  return FirstUnprintable(p, unknown, end, carry);
}

// The leads of the window at p on the page before the last, and those of
// them that are not printable. Out of line, as RefusedEnd: the lanes it
// asks are loaded again rather than kept.
[[gnu::noinline]] PageLeads LeadsOnPageBefore(const Byte* p, const Carry& carry) {
  return LeadsOnPage(carry.before, NearAt(p));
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
  return FirstUnprintableAfterPages(p, unknown, LeadsOnPage(carry->page, NearAt(p)), end, carry);
}

// The first of the leads the grid left (`unknown`, some) in the window at p,
// before `end`, whose character is not printable, or `end`: the last
// window's row, the grid of ranges, then FirstUnprintableByPages, or for a
// few leads left (a block's printable end, a fullwidth comma in CJK) each
// alone, unless the page goes first: in text that keeps to a row, the row
// leaves nothing for the rest; in text that keeps to a page whose blocks
// have holes, the row and the ranges vouch for few, and the page goes in
// line (a fifth faster there, 1 or 2 % slower elsewhere).
[[gnu::always_inline]] inline int FirstUnprintableByRow(const Byte* p,
                                                        const PerChunk<Mask>& unknown, int end,
                                                        Carry* carry) {
  if (carry->step_rest > 0) {
    // Text without locality, after a step that decided few leads: what the
    // grid left, the ranges and each lead alone decide, with no step. With
    // wide lookups, the lookups at once vouch for what the ranges do.
    PerChunk<Mask> left = unknown;
    if constexpr (!Vector::kWideLookups) {
      left = AndNot(InRanges(p), left);
      if (NoneSet(left)) return end;
    }
    --carry->step_rest;
    return FirstOr(UnprintableEach(p, Bits64(left), carry), end);
  }
  if (carry->page_first) {
    // Where the last page finds every lead left printable, as it does
    // window after window in text that keeps to it, no mask leaves the
    // lanes.
    const PageLanes on = ChunksOnPage(carry->page, NearAt(p));
    if (NoneSet(AndNot(Field(on, &OnPage::printable), unknown))) return end;
    return FirstUnprintableAfterPages(p, Bits64(unknown), LeadBits(on), end, carry);
  }
  PerChunk<Mask> left = unknown;
  if (const Carry::Last& row = carry->row; row.length != 0) {
    const RowLanes in = ChunksInRow(row.key, row.length, *carry->row_blocks, NearAt(p));
    left = AndNot(Field(in, &InRow::vouched), left);
    if (NoneSet(left)) return end;
  }
  left = AndNot(InRanges(p), left);
  if (NoneSet(left)) return end;
  const std::uint64_t bits = Bits64(left);
  if (__builtin_popcountll(bits) < kFewLeads) return FirstUnprintableEach(p, bits, end);
  carry->page_first = carry->page.length != 0;
  return FirstUnprintableByPages(p, bits, end, carry);
}

// End, for a window with escaped ASCII or a byte whose shape is in doubt,
// or after one (`shaped` says whether its bytes 4..67 agree): its chunks
// judged again out of line, so that the windows that pass keep their
// vector registers.
[[gnu::noinline]] int EndOfDoubtfulWindow(const Byte* p, Carry* carry, bool shaped) {
  const PerChunk<FirstPassLanes> pass = FirstPass(p);
  carry->unsure = !shaped || (carry->unsure && LeadingDisagree(p));
  int end = kPast;
  if (carry->unsure) {
    end = RefusedEnd(p);
  } else {
    end = First(Bits64(EachChunk([&](std::size_t c) { return Escaped(pass[c].kinds); })), 0);
  }
  const PerChunk<Mask> unknown = Field(pass, &FirstPassLanes::unknown);
  if (NoneSet(unknown)) return end;
  return FirstUnprintableByRow(p, unknown, end, carry);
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

// Of the leads `l` in the window at p, whose chunks are `near`, those the
// carried row vouches for, or a new one.
[[gnu::always_inline]] inline std::uint64_t RowStep(const Byte* p, const Leads& l,
                                                    const PerChunk<Near>& near, Carry* carry) {
  Carry::Last& row = carry->row;
  RowLeads in{};
  if (row.length != 0) in = LeadsInRow(row.key, row.length, *carry->row_blocks, near);
  if ((in.same & l.all) == 0) {
    const Byte* q = p + LowestBit(l.four != 0 ? l.four : l.all);
    const int length = LeadLength(q);
    CarryRow(carry, q, length, BlocksOf(q, length));
    in = LeadsInRow(row.key, length, *carry->row_blocks, near);
  }
  const std::uint64_t vouched = in.vouched & l.all;
  if (__builtin_popcountll(vouched) < kFewDecided) carry->row_rest = kStepRest;
  return vouched;
}

// Of the leads `l` in the window at p, whose chunks are `near`, those on
// the carried page, or a new one, and those of them it refuses.
[[gnu::always_inline]] inline PageLeads PageStep(const Byte* p, const Leads& l,
                                                 const PerChunk<Near>& near, Carry* carry) {
  PageLeads on{};
  if (carry->page.length != 0) on = LeadsOnPage(carry->page, near);
  if ((on.same & l.all) == 0) {
    // A page is taken only from a character in its shortest form.
    const Byte* q = p + LowestBit(l.all);
    const int length = LeadLength(q);
    if (const rules::Decoded decoded = rules::DecodeMultibyte(q, q + length); decoded.length != 0) {
      CarryPage(carry, q, length, PageBits(decoded.code >> 8));
      on = LeadsOnPage(carry->page, near);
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
    const std::uint64_t whole = VouchedByLeads(p);
    const std::uint64_t vouched = whole & l.all;
    l = Among(l, ~whole);
    if (few()) return l;
    if (__builtin_popcountll(vouched) < kFewDecided) carry->grid_rest = kStepRest;
  }
  const PerChunk<Near> near = NearAt(p);
  if (carry->row_rest > 0) {
    --carry->row_rest;
  } else {
    l = Among(l, ~RowStep(p, l, near, carry));
    if (few()) return l;
  }
  if (carry->page_rest > 0) {
    --carry->page_rest;
    return l;
  }
  const PageLeads on = PageStep(p, l, near, carry);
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
  const PerChunk<FirstPassLanes> pass = FirstPass(p);
  const bool shaped =
      NoneSet(EachChunk([p](std::size_t c) { return Disagreeing(p + 4 + c * Vector::kSize); }),
              Splat(0x80));
  if (!shaped || carry->unsure || !NoneSet(Field(pass, &FirstPassLanes::kinds))) {
    return EndOfDoubtfulWindow(p, carry, shaped);
  }
  const PerChunk<Mask> unknown = Field(pass, &FirstPassLanes::unknown);
  if (NoneSet(unknown)) return kPast;
  return FirstUnprintableByRow(p, unknown, kPast, carry);
}

// The digits of the window at p (see Digits): byte i's from the low four
// bits of p[i] and the low six of p[i + 1] and p[i + 2], each of the
// four made a hex digit by a lookup, then interleaved to four bytes a
// lane.
alignas(16) constexpr Byte kHexDigits[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                             '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
inline void FindDigits(const Byte* p, Digits* digits) {
  const Vector hex = Repeat16(kHexDigits);
  const auto digit = [&](Vector v) { return Lookup16(hex, v & Splat(0x0f)); };
  for (int at = 0; at < kWindow; at += Vector::kSize) {
    const Vector a = Load(p + at), b = Load(p + at + 1), c = Load(p + at + 2);
    const Vector d1 = digit((ShiftLeft<2>(b) & Splat(0x0c)) | (ShiftRight<4>(c) & Splat(0x03)));
    StoreInterleaved(reinterpret_cast<Byte*>(digits->at[at]), digit(a), digit(ShiftRight<2>(b)), d1,
                     digit(c));
  }
}

// A kernel's Isa that examines its windows with the lookups here (see
// ExaminesWindows and FindsDigits), on whatever Vector it was compiled
// against.
struct ExaminesVector {
  using Carry = kernels::Carry;
  [[gnu::always_inline]] static Masks Classify(const Byte* p) { return ClassifyWindow(p); }
  [[gnu::always_inline]] static HighMasks ClassifyHigh(const Byte* p) {
    return ClassifyHighBytes(p);
  }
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

#endif  // KEZ_RENDER_KERNELS_WINDOW_VECTOR_H_

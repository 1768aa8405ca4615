#ifndef KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_
#define KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_

// Printability looked up for 32 leads at once with AVX2 byte shuffles, for
// the AVX2 and AVX-512 kernels. Like render/verbatim_window.h, it is
// compiled in each of them, with internal linkage.
//
// In order, each for the leads the ones before leave:
//   grids of 16 rows of 8 bits (two shuffles) that say whether every
//     character with this lead is printable, which covers CJK ideographs,
//     Hangul, Cyrillic and most Latin;
//   two bytes: exact tables of 16 rows of 64 bits (eight shuffles), by the
//     lead's low nibble and the second byte, one for leads C0..CF and one
//     for D0..DF;
//   three bytes: exact pages of 256 code points (two grids) where blocks
//     have holes and text is dense: punctuation, symbols and arrows, CJK
//     punctuation and kana, fullwidth forms; then a grid of whether the 512 code points that the
//     lead and the second byte's top bits leave open are all printable;
//     then a table of the same for the 64 that lead and second byte leave;
//   four bytes: for F0 9F, where emoji are, a grid of whether the 64 code
//     points that the third byte leaves open are all printable; for the
//     rest of plane 1 (F0 90..9E) a table of the same.
// A lead that none of them vouches for is checked a character at a time.
// None vouches for an overlong form, a surrogate or a value past U+10FFFF:
// their code points are not printable, or (E0, ED, F0..F4) their leads
// are never vouched for by the lead alone.

#include <immintrin.h>

#include "render/verbatim_window.h"

namespace render::verbatim {
namespace {

struct Rows {
  std::uint64_t row[16];
};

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

constexpr Rows TwoByteRows(int lead_high) {
  Rows rows{};
  for (int x = 0; x < 16; ++x) {
    const int lead = lead_high | x;
    if (lead >= 0xc2) rows.row[x] = unicode::kFlat.word[lead & 0x1f];
  }
  return rows;
}

constexpr Rows ThreeByteRows() {
  Rows rows{};
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 64; ++y) {
      const char32_t first = char32_t(x) << 12 | char32_t(y) << 6;
      if (first >= 0x800 && Whole(first)) rows.row[x] |= std::uint64_t{1} << y;
    }
  }
  return rows;
}

constexpr Rows PlaneOneRows() {
  Rows rows{};
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 64; ++y) {
      if (Whole(0x10000 | char32_t(x) << 12 | char32_t(y) << 6)) {
        rows.row[x] |= std::uint64_t{1} << y;
      }
    }
  }
  return rows;
}

// A table as eight shuffle vectors: vector k holds byte k of each row, in
// both lanes.
struct alignas(32) Table {
  unsigned char byte[8][32];
};

constexpr Table Shuffles(const Rows& rows) {
  Table table{};
  for (int k = 0; k < 8; ++k) {
    for (int x = 0; x < 16; ++x) {
      table.byte[k][x] = table.byte[k][16 + x] = static_cast<unsigned char>(rows.row[x] >> (8 * k));
    }
  }
  return table;
}

constexpr Table kTwoLow = Shuffles(TwoByteRows(0xc0));
constexpr Table kTwoHigh = Shuffles(TwoByteRows(0xd0));
constexpr Table kThree = Shuffles(ThreeByteRows());
constexpr Table kPlaneOne = Shuffles(PlaneOneRows());
// F0 9F, third byte's bits 5..2 x and bits 1..0 z: whether the 64 code
// points from U+1F000 + 64 (4x + z) on are all printable.
constexpr Grid kSymbols =
    MakeGrid([](int x, int z) { return z < 4 && Whole(0x1f000 + 64 * char32_t(4 * x + z)); });

// 256 code points from `first` on, exactly, as two grids: offset o is bit
// o & 7 of row o >> 4 of grid (o >> 3) & 1.
struct Page {
  Grid half[2];
};

constexpr Page MakePage(char32_t first) {
  const auto grid = [first](int which) {
    return MakeGrid([first, which](int x, int z) {
      const char32_t c = first + char32_t(16 * x + 8 * which + z);
      return ((unicode::kFlat.word[c >> 6] >> (c & 63)) & 1) != 0;
    });
  };
  return {{grid(0), grid(1)}};
}

// The pages of three-byte characters where blocks have holes and text is
// dense: punctuation, symbols and arrows (among them emoji), CJK
// punctuation and kana, fullwidth forms.
constexpr Page kPunctuation = MakePage(0x2000);
constexpr Page kArrows = MakePage(0x2b00);
constexpr Page kKana = MakePage(0x3000);
constexpr Page kFullwidth = MakePage(0xff00);

[[gnu::always_inline]] inline __m256i Row(const Table& table, int k) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(table.byte[k]));
}

// 1 << z, for each of 32 byte lanes (z < 8).
[[gnu::always_inline]] inline __m256i BitOf(__m256i z) {
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  return _mm256_shuffle_epi8(bits, z);
}

// Bit y of row x, for each of 32 byte lanes (x < 16, y < 64): the lanes'
// mask.
[[gnu::always_inline]] inline std::uint32_t Lookup(const Table& table, __m256i x, __m256i y) {
  __m256i b[8];
  for (int k = 0; k < 8; ++k) b[k] = _mm256_shuffle_epi8(Row(table, k), x);
  // Byte y >> 3 of the row, by y's bits 5, 4 and 3 moved to each byte's
  // top bit (a 16-bit shift leaves each byte's own bits on top).
  const __m256i bit5 = _mm256_slli_epi16(y, 2), bit4 = _mm256_slli_epi16(y, 3),
                bit3 = _mm256_slli_epi16(y, 4);
  for (int k = 0; k < 4; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 4], bit5);
  for (int k = 0; k < 2; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 2], bit4);
  const __m256i row_byte = _mm256_blendv_epi8(b[0], b[1], bit3);
  const __m256i bit = BitOf(_mm256_and_si256(y, _mm256_set1_epi8(7)));
  const __m256i clear = _mm256_cmpeq_epi8(_mm256_and_si256(row_byte, bit), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(clear));
}

// Bit z of row x of a grid, for each of 32 byte lanes (x < 16, z < 8).
[[gnu::always_inline]] inline std::uint32_t Lookup(const Grid& grid, __m256i x, __m256i z) {
  const __m256i row =
      _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(grid.row)), x);
  const __m256i clear = _mm256_cmpeq_epi8(_mm256_and_si256(row, BitOf(z)), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(clear));
}

[[gnu::always_inline]] inline __m256i Bytes32(unsigned char b) {
  return _mm256_set1_epi8(static_cast<char>(b));
}

// The lanes that hold `b`.
[[gnu::always_inline]] inline std::uint32_t Lanes(__m256i v, unsigned char b) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Bytes32(b))));
}

// Offset o of a page, for each lane, given as o >> 4 and o & 15 (from the
// second byte's low two bits and the third byte's low six): the lanes'
// mask.
[[gnu::always_inline]] inline std::uint32_t Lookup(const Page& page, __m256i high, __m256i low) {
  const __m256i z = _mm256_and_si256(low, Bytes32(0x07));
  const std::uint32_t half1 = Lookup(page.half[1], high, z);
  const std::uint32_t half0 = Lookup(page.half[0], high, z);
  const auto odd = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(low, 4)));
  return (half1 & odd) | (half0 & ~odd);
}

// The leads among the 32 bytes at p whose characters the tables vouch for,
// given the lanes' masks of two-, three- and four-byte leads.
[[gnu::always_inline]] inline std::uint32_t KnownPrintable(const Byte* p, std::uint32_t two,
                                                           std::uint32_t three,
                                                           std::uint32_t four) {
  const __m256i low_nibble = Bytes32(0x0f), three_bits = Bytes32(0x07), six_bits = Bytes32(0x3f);
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i x0 = _mm256_and_si256(v0, low_nibble);
  // A 16-bit shift leaves each byte's own higher bits at the bottom.
  std::uint32_t known = 0;
  if ((two | three) != 0) {
    known =
        (two | three) & Lookup(kLeads, x0, _mm256_and_si256(_mm256_srli_epi16(v0, 4), three_bits));
  }
  if (((two | three | four) & ~known) == 0) return known;
  const __m256i y1 = _mm256_and_si256(v1, six_bits);
  if (const std::uint32_t rest = two & ~known; rest != 0) {
    const auto d_leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v0, 3)));
    if ((rest & ~d_leads) != 0) known |= rest & ~d_leads & Lookup(kTwoLow, x0, y1);
    if ((rest & d_leads) != 0) known |= rest & d_leads & Lookup(kTwoHigh, x0, y1);
  }
  const std::uint32_t rest = three & ~known;
  if (rest == 0 && four == 0) return known;
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
  const __m256i x1 = _mm256_and_si256(v1, low_nibble);
  const __m256i y2 = _mm256_and_si256(v2, six_bits);
  if (rest != 0) {
    // A page's offset: the second byte's low two bits, the third's six.
    const __m256i high = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(v1, Bytes32(0x03)), 2),
                                         _mm256_and_si256(_mm256_srli_epi16(v2, 4), Bytes32(0x03)));
    const __m256i low = _mm256_and_si256(v2, low_nibble);
    std::uint32_t elsewhere = rest;
    const auto page = [&](const Page& table, unsigned char lead, unsigned char second) {
      std::uint32_t in = rest & Lanes(v0, lead);
      if (in == 0) return;
      in &= Lanes(_mm256_and_si256(v1, Bytes32(0xfc)), second);
      if (in == 0) return;
      known |= in & Lookup(table, high, low);
      elsewhere &= ~in;
    };
    page(kKana, 0xe3, 0x80);
    page(kPunctuation, 0xe2, 0x80);
    page(kArrows, 0xe2, 0xac);
    page(kFullwidth, 0xef, 0xbc);
    if (elsewhere != 0) {
      const std::uint32_t ranges =
          elsewhere &
          Lookup(kThreeRanges, x0, _mm256_and_si256(_mm256_srli_epi16(v1, 3), three_bits));
      known |= ranges;
      elsewhere &= ~ranges;
    }
    if (elsewhere != 0) known |= elsewhere & Lookup(kThree, x0, y1);
  }
  if (const std::uint32_t plane_one = four & Lanes(v0, 0xf0); plane_one != 0) {
    // F0 9F, where emoji are, by a grid; the rest of F0 90..9F by a table.
    const std::uint32_t symbols = plane_one & Lanes(v1, 0x9f);
    if (symbols != 0) {
      known |= symbols & Lookup(kSymbols, _mm256_and_si256(_mm256_srli_epi16(v2, 2), low_nibble),
                                _mm256_and_si256(v2, Bytes32(0x03)));
    }
    if (const std::uint32_t others = plane_one & ~symbols; others != 0) {
      known |=
          others & Lanes(_mm256_and_si256(v1, Bytes32(0xf0)), 0x90) & Lookup(kPlaneOne, x1, y2);
    }
  }
  return known;
}

}  // namespace
}  // namespace render::verbatim

#endif  // KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_

#ifndef KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_
#define KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_

// Printability looked up for 32 leads at once with AVX2 byte shuffles, for
// the AVX2 and AVX-512 kernels. Like render/verbatim_window.h, it is
// compiled in each of them, with internal linkage. A table has 16 rows of 64 bits, picked by a
// nibble of one byte and a six-bit field of the next:
//   two bytes: exact, by the lead's low nibble and the second byte, one
//     table for leads C0..CF and one for D0..DF;
//   three bytes: whether the 64 code points that the lead and the second
//     byte leave open are all printable, whatever the third byte;
//   four bytes: the same for plane 1 (F0 90..9F), by the second byte's low
//     nibble and the third byte, so whole blocks of emoji pass at once.
// A lead that the tables do not vouch for is checked a character at a time.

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

// A table as eight shuffle vectors: vector k holds byte k of each row.
struct Table {
  __m256i byte[8];
};

Table Load(const Rows& rows) {
  Table table;
  for (int k = 0; k < 8; ++k) {
    alignas(32) unsigned char bytes[32];
    for (int x = 0; x < 16; ++x) {
      bytes[x] = bytes[16 + x] = static_cast<unsigned char>(rows.row[x] >> (8 * k));
    }
    table.byte[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
  }
  return table;
}

constexpr Rows kTwoLow = TwoByteRows(0xc0);
constexpr Rows kTwoHigh = TwoByteRows(0xd0);
constexpr Rows kThree = ThreeByteRows();
constexpr Rows kPlaneOne = PlaneOneRows();

// Bit y of row x, for each of 32 byte lanes (x < 16, y < 64): the lanes'
// mask.
std::uint32_t Lookup(const Table& table, __m256i x, __m256i y) {
  __m256i b[8];
  for (int k = 0; k < 8; ++k) b[k] = _mm256_shuffle_epi8(table.byte[k], x);
  // Byte y >> 3 of the row, by y's bits 5, 4 and 3 moved to each byte's
  // top bit (a 16-bit shift leaves each byte's own bits on top).
  const __m256i bit5 = _mm256_slli_epi16(y, 2), bit4 = _mm256_slli_epi16(y, 3),
                bit3 = _mm256_slli_epi16(y, 4);
  for (int k = 0; k < 4; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 4], bit5);
  for (int k = 0; k < 2; ++k) b[k] = _mm256_blendv_epi8(b[k], b[k + 2], bit4);
  const __m256i row_byte = _mm256_blendv_epi8(b[0], b[1], bit3);
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,
                                        1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(y, _mm256_set1_epi8(7)));
  const __m256i clear = _mm256_cmpeq_epi8(_mm256_and_si256(row_byte, bit), _mm256_setzero_si256());
  return ~static_cast<std::uint32_t>(_mm256_movemask_epi8(clear));
}

struct Tables {
  Table two_low, two_high, three, plane_one;
};

const Tables& LoadedTables() {
  static const Tables tables = {Load(kTwoLow), Load(kTwoHigh), Load(kThree), Load(kPlaneOne)};
  return tables;
}

// The leads among the 32 bytes at p whose characters the tables vouch for,
// given the lanes' masks of two-, three- and four-byte leads.
std::uint32_t KnownPrintable(const Byte* p, std::uint32_t two, std::uint32_t three,
                             std::uint32_t four) {
  const Tables& tables = LoadedTables();
  const __m256i low_nibble = _mm256_set1_epi8(0x0f), six_bits = _mm256_set1_epi8(0x3f);
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i x0 = _mm256_and_si256(v0, low_nibble);
  const __m256i y1 = _mm256_and_si256(v1, six_bits);
  std::uint32_t known = 0;
  if (two != 0) {
    const auto d_leads = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_slli_epi16(v0, 3)));
    known |= two & ((Lookup(tables.two_low, x0, y1) & ~d_leads) |
                    (Lookup(tables.two_high, x0, y1) & d_leads));
  }
  if (three != 0) known |= three & Lookup(tables.three, x0, y1);
  if (four != 0) {
    const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2));
    // F0 followed by 90..9F.
    const __m256i plane_one = _mm256_and_si256(
        _mm256_cmpeq_epi8(v0, _mm256_set1_epi8(static_cast<char>(0xf0))),
        _mm256_cmpeq_epi8(_mm256_and_si256(v1, _mm256_set1_epi8(static_cast<char>(0xf0))),
                          _mm256_set1_epi8(static_cast<char>(0x90))));
    known |=
        four & static_cast<std::uint32_t>(_mm256_movemask_epi8(plane_one)) &
        Lookup(tables.plane_one, _mm256_and_si256(v1, low_nibble), _mm256_and_si256(v2, six_bits));
  }
  return known;
}

}  // namespace
}  // namespace render::verbatim

#endif  // KEZ_RENDER_VERBATIM_LOOKUP_AVX2_H_

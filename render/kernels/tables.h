#ifndef KEZ_RENDER_KERNELS_TABLES_H_
#define KEZ_RENDER_KERNELS_TABLES_H_

// The tables in which the windows of render/kernels/window_vector.h look
// leads up (it says how): grids of leads and rows of blocks, built from
// the flat bitmap when kez is compiled, with what a lookup relies on
// checked then too. Nothing here depends on an instruction set or on byte
// order. Internal linkage, as in render/kernels/window.h.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "render/kernels/window.h"

namespace render::kernels {
namespace {

// The printable code points among the 64 from `first` (a multiple of 64)
// on, a bit each: from the flat bitmap below its limit, and from the
// ranges above it.
constexpr std::uint64_t BlockBits(char32_t first) {
  if (first < unicode::data::kTableLimit) return unicode::kFlat.word[first >> 6];
  std::uint64_t bits = 0;
  for (const auto& range : unicode::data::kHighRanges) {
    for (char32_t c = std::max(first, range.first); c <= range.last && c < first + 64; ++c) {
      bits |= std::uint64_t{1} << (c - first);
    }
  }
  return bits;
}

// Whether the 64 code points from `first` are all printable.
constexpr bool Whole(char32_t first) { return BlockBits(first) == ~std::uint64_t{0}; }

// Sixteen rows of eight bits, row x and bit z, twice: once for each half
// of a shuffle of 32 bytes.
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

// Byte 0x80 + 16z + x: as a lead, whether every character it begins is
// printable; as the second byte after F0 (90..BF), whether every one of
// the 4096 code points it leaves open is (a row of plane 1, 2 or 3).
constexpr Grid kLeads = MakeGrid([](int x, int z) {
  const int byte = 0x80 + 16 * z + x;
  if (byte >= 0x90 && byte < 0xc0) return AllWhole(char32_t(byte & 0x3f) << 12, 64);
  if (byte >= 0xc2 && byte < 0xe0) return Whole(char32_t(byte & 0x1f) << 6);
  if (byte > 0xe0 && byte < 0xf0 && byte != 0xed) return AllWhole(char32_t(byte & 0x0f) << 12, 64);
  return false;
});

// Three-byte lead E0 + x, second byte's bits 5..3 z: whether the 512 code
// points they leave open are all printable.
constexpr Grid kThreeRanges = MakeGrid([](int x, int z) {
  const char32_t first = char32_t(x) << 12 | char32_t(z) << 9;
  return first >= 0x800 && AllWhole(first, 8);
});

// Whether the 62 code points inside the 64 from `first` on, all but the
// first and the last, are printable. Blocks often begin or end with a lone
// hole (U+3000, a space, is one), and a character at neither end is then
// decided by its block alone.
constexpr bool Inner(char32_t first) {
  return (BlockBits(first) | 1 | std::uint64_t{1} << 63) == ~std::uint64_t{0};
}

// Of the blocks of 64 code points in a row of 4096 (64 blocks), the ones
// that are printable inside and the ones that are printable whole: bit y
// for the block from 0x40 y on.
struct Blocks {
  std::uint64_t inner, whole;
};

// The rows: row x of plane k holds the blocks from 0x10000 k + 0x1000 x.
// A three-byte character's row is its lead's, a four-byte one's its lead
// and second byte's. The blocks below U+0800, which three bytes reach only
// in overlong forms, are left out; two-byte characters have a row of their
// own, block y for the lead C0 + y, in which the overlong leads C0 and C1
// have no bit. Only the planes with printable code points have rows, each
// in its slot.
constexpr int kPlanes = 17;
constexpr bool HasPrintable(int plane) {
  for (char32_t first = char32_t(plane) << 16; first < char32_t(plane + 1) << 16; first += 64) {
    if (BlockBits(first) != 0) return true;
  }
  return false;
}
constexpr int kNoSlot = -1;
struct PlaneSlots {
  int slot[kPlanes];
  int count;
};
constexpr PlaneSlots kSlots = [] {
  PlaneSlots slots{};
  for (int k = 0; k < kPlanes; ++k) slots.slot[k] = HasPrintable(k) ? slots.count++ : kNoSlot;
  return slots;
}();

struct Rows {
  Blocks two;
  Blocks row[kSlots.count][16];
};

constexpr void Add(Blocks* row, int y, char32_t first) {
  if (Inner(first)) row->inner |= std::uint64_t{1} << y;
  if (Whole(first)) row->whole |= std::uint64_t{1} << y;
}

constexpr Rows kRows = [] {
  Rows rows{};
  for (int y = 2; y < 32; ++y) Add(&rows.two, y, char32_t(y) << 6);
  for (int k = 0; k < kPlanes; ++k) {
    if (kSlots.slot[k] == kNoSlot) continue;
    for (int x = 0; x < 16; ++x) {
      for (int y = 0; y < 64; ++y) {
        const char32_t first = char32_t(k) << 16 | char32_t(x) << 12 | char32_t(y) << 6;
        if (first >= 0x800) Add(&rows.row[kSlots.slot[k]][x], y, first);
      }
    }
  }
  return rows;
}();

// What a lookup in the rows relies on: a block printable whole is printable
// inside (a character at neither end of its block is looked up in the
// words of the inner ones only); and no bit vouches for the blocks that
// only overlong forms or surrogates reach.
static_assert([] {
  const auto subset = [](const Blocks& b) { return (b.whole & ~b.inner) == 0; };
  if (!subset(kRows.two) || (kRows.two.inner & 3) != 0) return false;
  for (const auto& plane : kRows.row) {
    for (const Blocks& row : plane) {
      if (!subset(row)) return false;
    }
  }
  const Blocks& low = kRows.row[kSlots.slot[0]][0x0];
  const Blocks& surrogates = kRows.row[kSlots.slot[0]][0xd];
  return (low.inner & 0xffffffff) == 0 && surrogates.inner >> 32 == 0;
}());

// The row of a four-byte character by its first two bytes, none (all
// clear) for a form that is overlong or past U+10FFFF.
inline const Blocks& FourRow(const Byte* q) {
  static constexpr Blocks kNone{};
  const int plane = (q[0] & 0x07) << 2 | (q[1] >> 4 & 3);
  if (q[0] > 0xf4 || plane == 0 || plane >= kPlanes || kSlots.slot[plane] == kNoSlot) return kNone;
  return kRows.row[kSlots.slot[plane]][q[1] & 0x0f];
}

// The blocks of the row of the character at q, a lead of `length` bytes.
[[gnu::always_inline]] inline const Blocks& BlocksOf(const Byte* q, int length) {
  return length == 2 ? kRows.two : length == 3 ? kRows.row[0][q[0] & 0x0f] : FourRow(q);
}

// Whether `row`, the row of the character at q (a lead of `length` bytes),
// vouches for it, as a window's lanes ask it.
inline bool RowVouches(const Byte* q, int length, const Blocks& row) {
  const int y = length == 2 ? q[0] & 0x1f : q[length - 2] & 0x3f;
  const Byte last = q[length - 1];
  const bool at_edge = last == 0x80 || last == 0xbf;
  return ((at_edge ? row.whole : row.inner) >> y & 1) != 0;
}

// The tables a window looks every lead up in at once, whatever row it is
// in: a lane's key is at most a byte, so each is one lookup of 64 or 256
// bytes. Pattern n of blocks printable whole, a bit a block as in Blocks,
// is byte z of it at 8 n + z of `bytes`; `of_row[x]` is the number of row
// x's of planes 0 to 3 (code points 0x1000 x on, x < 64), from kRows. The
// rows share 30 or so patterns: many are printable whole, many have no
// printable code point.
struct WholePatterns {
  std::array<Byte, 256> bytes;
  std::array<Byte, 64> of_row;
  std::size_t count;
};
constexpr WholePatterns kWholePatterns = [] {
  WholePatterns t{};
  std::uint64_t patterns[64] = {};
  std::size_t& count = t.count;
  for (std::size_t x = 0; x < t.of_row.size(); ++x) {
    const int slot = kSlots.slot[x >> 4];
    const std::uint64_t whole = slot == kNoSlot ? 0 : kRows.row[slot][x & 0x0f].whole;
    std::size_t n = 0;
    while (n < count && patterns[n] != whole) ++n;
    if (n == count) patterns[count++] = whole;
    t.of_row[x] = static_cast<Byte>(n);
  }
  for (std::size_t n = 0; n < count && 8 * n < t.bytes.size(); ++n) {
    for (std::size_t z = 0; z < 8; ++z)
      t.bytes[8 * n + z] = static_cast<Byte>(patterns[n] >> 8 * z);
  }
  return t;
}();
// A key is a pattern's number and three bits of the block: a byte.
static_assert(kWholePatterns.count <= 32);

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_TABLES_H_

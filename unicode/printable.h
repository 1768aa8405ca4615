#ifndef KEZ_UNICODE_PRINTABLE_H_
#define KEZ_UNICODE_PRINTABLE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "unicode/printable_data.h"

namespace unicode {

// Returns true iff `c` is a letter, mark, number, punctuation or symbol
// (General Category L*, M*, N*, P*, S*) or U+0020, by the Unicode version in
// data::kUnicodeVersion. Unassigned code points, surrogates and anything
// above U+10FFFF are not printable.
// Always inlined: the verbatim kernels, compiled for other instruction
// sets, call it without sharing a copy with the rest of kez.
[[gnu::always_inline]] inline bool IsPrintable(char32_t c) {
  if (c < 0x80) return c >= 0x20 && c < 0x7f;
  if (c < data::kTableLimit) {
    const auto& block = data::kBlocks[data::kBlockIndex[c >> data::kBlockShift]];
    return (block[(c >> 6) & 3] >> (c & 63)) & 1;
  }
  for (const auto& range : data::kHighRanges) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// The same answers below kTableLimit as a flat bitmap, one bit per code
// point, built from the table when kez is compiled: one load a lookup, for
// the verbatim kernels. Word c >> 6, bit c & 63.
struct FlatTable {
  std::uint64_t word[data::kTableLimit >> 6];
};
inline constexpr FlatTable kFlat = [] {
  FlatTable flat{};
  for (char32_t c = 0; c < data::kTableLimit; c += 64) {
    flat.word[c >> 6] = data::kBlocks[data::kBlockIndex[c >> data::kBlockShift]][(c >> 6) & 3];
  }
  flat.word[0] = flat.word[1] = 0;
  for (char32_t c = 0x20; c < 0x7f; ++c) flat.word[c >> 6] |= std::uint64_t{1} << (c & 63);
  return flat;
}();

// The table's shape, as the lookup above relies on it.
static_assert(data::kBlockShift == 8, "blocks are four 64-bit words");
static_assert(std::size(data::kBlockIndex) == (data::kTableLimit >> data::kBlockShift));
static_assert(std::size(data::kBlocks) <= 256, "block ids fit a byte");
static_assert(
    [] {
      for (auto id : data::kBlockIndex) {
        if (id >= std::size(data::kBlocks)) return false;
      }
      for (const auto& range : data::kHighRanges) {
        if (range.first < data::kTableLimit || range.first > range.last || range.last > 0x10ffff) {
          return false;
        }
      }
      return true;
    }(),
    "every block id names a block, every high range lies above the table");

}  // namespace unicode

#endif  // KEZ_UNICODE_PRINTABLE_H_

/*
 * Checks unicode::IsPrintable against a fixed list of code points, each paired with the answer
 * expected for its category. One test walks the list and reports every row that disagrees. The
 * rows sit on both sides of several boundaries, such as 0x7e and 0x7f, so a range that is off by
 * one shows up.
 */
#include "unicode/printable.h"

#include <gtest/gtest.h>

namespace {

// The text in what only labels a failure; it takes no part in the check.
struct Case {
  char32_t code;
  bool printable;
  const char* what;
};

TEST(IsPrintable, AcrossCategories) {
  // The rows grouped by Unicode version pass only with tables generated from that version or a
  // later one. U+3FC3F and U+3FC40 are neighbours with opposite answers: the low six bits go from
  // 63 to 0 between them.
  const Case cases[] = {
      {0x0000, false, "NUL, Cc"},
      {0x001f, false, "Cc"},
      {0x0020, true, "ASCII space"},
      {0x0041, true, "Lu"},
      {0x007e, true, "Sm"},
      {0x007f, false, "DEL, Cc"},
      {0x0085, false, "NEL, Cc"},
      {0x00a0, false, "no-break space, Zs"},
      {0x00ad, false, "soft hyphen, Cf"},
      {0x00e9, true, "Ll"},
      {0x0300, true, "Mn"},
      {0x0378, false, "unassigned"},
      {0x0903, true, "Mc"},
      {0x20dd, true, "Me"},
      {0x0660, true, "Nd"},
      {0x2163, true, "Nl"},
      {0x00bd, true, "No"},
      {0x3000, false, "ideographic space, Zs"},
      {0x200b, false, "zero width space, Cf"},
      {0x2028, false, "line separator, Zl"},
      {0x2029, false, "paragraph separator, Zp"},
      {0x4e2d, true, "Lo, CJK"},
      {0xd800, false, "surrogate, Cs"},
      {0xdfff, false, "surrogate, Cs"},
      {0xe000, false, "private use, Co"},
      {0xfeff, false, "byte order mark, Cf"},
      {0xfffd, true, "replacement character, So"},
      {0xffff, false, "noncharacter"},
      {0x1f600, true, "emoji, So"},
      {0x2a6e0, false, "unassigned, plane 2"},
      {0x2fffd, false, "unassigned, plane 2"},
      {0x3fc40, false, "unassigned, plane 3"},
      {0x3fffd, false, "unassigned, plane 3"},
      {0x40000, false, "unassigned, plane 4"},
      {0xe0000, false, "unassigned, plane 14"},
      {0xe0001, false, "language tag, Cf"},
      {0xe0100, true, "variation selector, Mn"},
      {0xe01ef, true, "variation selector, Mn"},
      {0xe01f0, false, "unassigned, plane 14"},
      {0xf0000, false, "private use, plane 15"},
      {0x10ffff, false, "private use, plane 16"},
      {0x110000, false, "beyond Unicode"},
      // Assigned in Unicode 16.0.
      {0x105c0, true, "Todhri letter"},
      {0x1fbcb, true, "legacy computing symbol"},
      // Assigned in Unicode 17.0.
      {0x20c1, true, "currency sign"},
      {0x323b0, true, "CJK ideograph, extension J"},
      // Assigned in Unicode 18.0.
      {0x20c2, true, "currency sign"},
      {0x2e60, true, "punctuation"},
      {0x3d000, true, "CJK ideograph, plane 3"},
      {0x3fc3f, true, "CJK ideograph, plane 3"},
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the loop go on after a mismatch. The cast makes the code
    // point print as a number, in hex, since C++20 narrow streams reject char32_t.
    EXPECT_EQ(unicode::IsPrintable(c.code), c.printable)
        << std::hex << "U+" << static_cast<unsigned>(c.code) << " " << c.what;
  }
}

}  // namespace

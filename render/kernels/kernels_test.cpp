// The verbatim kernels against the rules alone, each kernel this CPU runs
// forced in turn.

#include "render/kernels/kernels.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/escape.h"
#include "render/testing.h"
#include "tests/random.h"
#include "tests/utf8.h"
#include "unicode/printable.h"

namespace {

using render::kernels::Implementation;

// The implementations this CPU runs other than the scalar one, the
// reference they are checked against.
std::vector<const Implementation*> Runnable() {
  std::vector<const Implementation*> runnable;
  for (const Implementation& implementation : render::kernels::Implementations()) {
    if (implementation.supported() && implementation.name != "scalar") {
      runnable.push_back(&implementation);
    }
  }
  return runnable;
}

std::size_t PrefixOf(const Implementation& implementation, std::string_view text) {
  return render::escape::VerbatimPrefix(text, implementation);
}

// What comes before a character: each kind of byte that may end a run or
// continue it, so that the character is met in every state of a window.
const std::vector<std::string> kBefore = {
    "",     "a",        "\"",       "\x7f", "\n",       "\x80",         "\xc3",
    "\xe4", "\xe4\xb8", "\xf0\x9f", "\xff", "\xc3\xa9", "\xe4\xb8\xad",
};

TEST(Verbatim, ImplementationsEndWithScalar) {
  const auto implementations = render::kernels::Implementations();
  ASSERT_FALSE(implementations.empty());
  EXPECT_EQ(implementations.back().name, "scalar");
  EXPECT_TRUE(implementations.back().supported());
  // The best this CPU runs is chosen.
  const Implementation* best = nullptr;
  for (const Implementation& implementation : implementations) {
    if (implementation.supported()) {
      best = &implementation;
      break;
    }
  }
  EXPECT_EQ(&render::kernels::Chosen(), best);
  // Which kernels the tests below check here, for the log of a run on an
  // unusual CPU or emulator.
  std::string names;
  for (const Implementation* implementation : Runnable()) {
    names += ' ';
    names += implementation->name;
  }
  std::printf("kernels checked on this CPU:%s\n", names.empty() ? " none" : names.c_str());
}

// Every code point, encoded and placed at every offset of a window (and
// past it), after every kind of byte, with a tail long enough for whole
// windows, and again among the last bytes of a text longer than a window:
// each kernel's prefix is the rules' prefix.
TEST(Verbatim, EveryCodePointAtEveryOffset) {
  const std::vector<const Implementation*> runnable = Runnable();
  if (runnable.empty()) GTEST_SKIP() << "no kernel on this CPU: the rules alone are used";
  constexpr std::size_t kTail = 140;
  std::string text;
  for (char32_t c = 0; c <= 0x10ffff; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    std::string encoded;
    utf8::Append(&encoded, c);
    // Offsets spread over the whole range as c goes, so that every offset
    // meets every kind of character without a loop over both.
    const std::size_t offset = c % 67;
    const std::string& before = kBefore[(c / 67) % kBefore.size()];
    for (const bool at_end : {false, true}) {
      text.assign(at_end ? 64 + offset : offset, 'a');
      text += before;
      const std::size_t at = text.size();
      text += encoded;
      text.append(at_end ? c % 5 : kTail, 'z');
      const std::size_t expected = render::escape::VerbatimPrefix(text);
      for (const Implementation* implementation : runnable) {
        ASSERT_EQ(PrefixOf(*implementation, text), expected)
            << implementation->name << " U+" << std::hex << static_cast<unsigned>(c) << " at "
            << std::dec << at << " of " << text.size() << " after " << before.size() << " bytes";
      }
    }
  }
}

// A page of 256 code points: its printable code points, encoded, and the
// others.
struct Page {
  char32_t first;
  std::vector<std::string> printable, other;
};

Page PageFrom(char32_t first) {
  Page page{first, {}, {}};
  for (char32_t c = first; c < first + 256; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    std::string encoded;
    utf8::Append(&encoded, c);
    (unicode::IsPrintable(c) ? page.printable : page.other).push_back(encoded);
  }
  return page;
}

// The printable characters of the pages in turn, over several windows,
// with one of the pages' others, or an ASCII byte that is escaped, at one
// place after another: each kernel's prefix is the rules' prefix.
void ExpectHoles(const std::vector<const Implementation*>& runnable,
                 const std::vector<const Page*>& pages) {
  constexpr std::size_t kLength = 400;
  constexpr int kHoles = 16;
  const std::string escaped[] = {"\x01", "\"", "\\", "\x7f"};
  const int places = kHoles + static_cast<int>(std::size(escaped));
  std::vector<std::string> units;
  for (std::size_t size = 0; size < kLength; size += units.back().size()) {
    const Page& page = *pages[units.size() % pages.size()];
    units.push_back(page.printable[units.size() / pages.size() % page.printable.size()]);
  }
  for (int place = 0; place < places; ++place) {
    const std::size_t at = (place * 37 + pages[0]->first / 256) % units.size();
    const Page& page = *pages[static_cast<std::size_t>(place) % pages.size()];
    std::string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (i == at) {
        text += place < kHoles ? page.other[static_cast<std::size_t>(place) % page.other.size()]
                               : escaped[place - kHoles];
      }
      text += units[i];
    }
    const std::size_t expected = render::escape::VerbatimPrefix(text);
    for (const Implementation* implementation : runnable) {
      ASSERT_EQ(PrefixOf(*implementation, text), expected)
          << implementation->name << " pages from U+" << std::hex
          << static_cast<unsigned>(pages[0]->first) << std::dec << " (" << pages.size()
          << "), a hole before character " << at;
    }
  }
}

// Every page of 256 code points that holds both printable code points and
// others, alone and in turn with the next such page. Blocks, rows and
// pages, and what a window hands the next, meet characters of every
// script, printable and not, in every kind of window, and text that keeps
// to two pages.
TEST(Verbatim, EveryPageWithItsHoles) {
  const std::vector<const Implementation*> runnable = Runnable();
  if (runnable.empty()) GTEST_SKIP() << "no kernel on this CPU: the rules alone are used";
  Page last{};
  for (char32_t first = 0; first < 0x110000; first += 256) {
    Page page = PageFrom(first);
    if (page.printable.empty() || page.other.empty()) continue;
    ExpectHoles(runnable, {&page});
    if (HasFailure()) return;
    if (!last.printable.empty()) ExpectHoles(runnable, {&last, &page});
    if (HasFailure()) return;
    last = std::move(page);
  }
}

// Every page of 256 code points with a printable one, where escapes are
// so dense that the escaper takes whole windows at a time: its code points
// in order, printable or not, with an escape after every third, twice over.
// Whatever vouches for a window's leads there (the grid, a row carried from
// one window to the next, each lead alone) meets every character, and so
// does each way of writing escaped characters' forms: the escape loop that
// windows of escaped bytes take (after a control) and the one of escaped
// characters (after U+FFFF, which is never printable).
TEST(Verbatim, EveryPageWhereEscapesAreDense) {
  ASSERT_FALSE(unicode::IsPrintable(0xffff));
  for (const std::string_view separator : {"\x01", "\xef\xbf\xbf"}) {
    for (char32_t page = 0; page < 0x110000; page += 256) {
      std::string unit;
      bool any_printable = false;
      for (char32_t c = page; c < page + 256; ++c) {
        if (c >= 0xd800 && c <= 0xdfff) continue;
        any_printable = any_printable || unicode::IsPrintable(c);
        utf8::Append(&unit, c);
        if (c % 3 == 2) unit += separator;
      }
      if (!any_printable) continue;
      const std::string text = std::string(separator) + std::string(separator) + unit + unit;
      std::string reference;
      render::escape::AppendReference(&reference, text);
      for (const Implementation* implementation : Runnable()) {
        std::string escaped;
        render::escape::Append(&escaped, text, *implementation);
        ASSERT_EQ(escaped, reference)
            << implementation->name << " page U+" << std::hex << static_cast<unsigned>(page)
            << " after " << (separator.size() == 1 ? "a control" : "U+FFFF");
      }
    }
  }
}

// What comes before a piece: ASCII, two-byte characters, or escapes so
// dense that the escaper takes whole windows at a time, of bytes (controls)
// or of characters (U+FFFF, never printable), each of which the escape
// loop takes its own way.
enum class Fill { kAscii, kMultibyte, kDense, kDenseCharacters };

// `n` bytes of the kind `fill` (ASCII bytes where n is not a multiple of
// the kind's unit; dense ones after three escapes), so that the windows
// before a piece are examined too.
std::string Filler(std::size_t n, Fill fill) {
  if (fill == Fill::kAscii) return std::string(n, 'a');
  if (fill == Fill::kDenseCharacters) {
    const std::string never = "\xef\xbf\xbf";  // U+FFFF
    std::string filler = never + never + never;
    for (std::size_t i = 0; i < n / 4; ++i) filler += never + 'a';
    return filler + std::string(n % 4, 'a');
  }
  std::string filler = fill == Fill::kDense ? "\x01\x01\x01" : "";
  for (std::size_t i = 0; i < n / 2; ++i) filler += fill == Fill::kDense ? "\x01a" : "\xc3\xa9";
  return filler + std::string(n % 2, 'a');
}

// Bytes that begin no valid sequence, and sequences cut short, at every
// offset after ASCII, multi-byte text or dense escapes; and each kernel's
// escaped output is the reference's.
TEST(Verbatim, InvalidSequencesAndWholeOutput) {
  const std::vector<const Implementation*> runnable = Runnable();
  if (runnable.empty()) GTEST_SKIP() << "no kernel on this CPU: the rules alone are used";
  const std::vector<std::string> pieces = {
      "\x80",
      "\xbf",
      "\xc0\xaf",
      "\xc1\xbf",
      "\xe0\x80\xaf",
      "\xe0\x9f\xbf",
      "\xed\xa0\x80",
      "\xf0\x80\x80\xaf",
      "\xf0\x84\xb8\x80",  // U+4E00 in four bytes
      "\xf1\xa0\x80\x80",  // U+60000: as F0's, its second byte opens a whole row
      "\xf4\x90\x80\x80",
      "\xf5\x80\x80\x80",
      "\xfe",
      "\xe4\xb8",
      "\xf0\x9f\x98",
      "\xc3",
      "\xc2\x85",
      "\xef\xbf\xbf",
      "\xf3\xa0\x84\x80",
      "\xc3\xa9\x80",
      "\xe4\xb8\xad\x80",
      "\xf0\x9f\x98\x80\x80",
      "\xf8"
      "a\x80",
      "\xf0\"",
  };
  for (const std::string& piece : pieces) {
    for (const Fill fill : {Fill::kAscii, Fill::kMultibyte, Fill::kDense, Fill::kDenseCharacters}) {
      for (std::size_t offset = 0; offset < 140; ++offset) {
        for (std::size_t after : {std::size_t{0}, std::size_t{3}, std::size_t{150}}) {
          const std::string text = Filler(offset, fill) + piece + std::string(after, 'b');
          std::string reference;
          render::escape::AppendReference(&reference, text);
          for (const Implementation* implementation : runnable) {
            ASSERT_EQ(PrefixOf(*implementation, text), render::escape::VerbatimPrefix(text))
                << implementation->name << " offset " << offset << " after " << after << " fill "
                << static_cast<int>(fill);
            std::string escaped;
            render::escape::Append(&escaped, text, *implementation);
            ASSERT_EQ(escaped, reference) << implementation->name << " offset " << offset;
          }
        }
      }
    }
  }
}

// Long texts of every kind of run, through each escaper: the same bytes as
// the reference, whatever the mix of long and short runs.
TEST(Verbatim, MixedTextsThroughEachEscaper) {
  std::string text;
  std::uint32_t state = 7;
  // Besides ASCII and invalid bytes: characters that whole leads vouch
  // for, characters in each exact page and table (printable and not),
  // characters left to the one-at-a-time check, and sequences of the
  // right shape that are not characters (overlong, a surrogate, past
  // U+10FFFF), whose continuation bytes each have a form of their own.
  const std::vector<std::string> units = {"plain words ",
                                          "\"",
                                          "\\",
                                          "\x01",
                                          "\xff",
                                          "\xc0\x80",
                                          "\xe0\x80\xaf",
                                          "\xed\xa0\x80",
                                          "\xf4\x90\x80\x80",
                                          "\xf8\x90\x80\x80",
                                          "\xc3\xa9",
                                          "\xce\xb1",
                                          "\xce\xa2",
                                          "\xd0\x96",
                                          "\xe6\x97\xa5",
                                          "\xea\xb0\x80",
                                          "\xe3\x81\xae",
                                          "\xe3\x82\x97",
                                          "\xe3\x80\x80",
                                          "\xef\xbc\x8c",
                                          "\xef\xbf\xbe",
                                          "\xe2\x80\x9c",
                                          "\xe2\x80\x8b",
                                          "\xe2\xad\x90",
                                          "\xe2\xad\xb4",
                                          "\xe1\xbd\xb0",
                                          "\xf0\x9f\x98\x80",
                                          "\xf0\x9f\x9b\xb8",
                                          "\xf0\x9f\x9b\xbf",
                                          "\xf0\x90\x8c\x80",
                                          std::string(200, 'x')};
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245 + 12345;
    text += units[(state >> 16) % units.size()];
  }
  std::string reference;
  render::escape::AppendReference(&reference, text);
  for (const Implementation* implementation : Runnable()) {
    std::string escaped = "prefix";
    render::escape::Append(&escaped, text, *implementation);
    EXPECT_EQ(escaped, "prefix" + reference) << implementation->name;
  }
}

// Texts whose escaped form is as long as it can be (a byte of four
// bytes' form each), of every length over a few windows, alone and with
// runs and blocks after them: nothing is written past the room an escaper
// is given (the sanitizers' build checks), and the output is the
// reference's.
TEST(Verbatim, EscapesUpToTheRoomsEdge) {
  const std::vector<std::string> tails = {"",
                                          "ab",
                                          std::string(40, 'a'),
                                          std::string(300, 'a'),
                                          std::string(20, '\x80'),
                                          "\xc3\xa9\x01\x01\x01"};
  for (std::size_t length = 0; length < 300; ++length) {
    std::string longest;
    for (std::size_t i = 0; i < length; ++i) longest += "\x01\x80\x7f\xff"[i % 4];
    for (const std::string& tail : tails) {
      const std::string text = longest + tail + std::string(70, '\x02') + tail;
      for (const std::string& each : {longest, text}) {
        std::string reference;
        render::escape::AppendReference(&reference, each);
        for (const Implementation* implementation : Runnable()) {
          std::string escaped;
          render::escape::Append(&escaped, each, *implementation);
          ASSERT_EQ(escaped, reference) << implementation->name << " " << length;
        }
      }
    }
  }
}

// Two pages that may be read between pages that may not, so that a kernel
// or an escaper that reads one byte before a text or past its end faults.
class GuardedPages {
 public:
  GuardedPages() {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* memory =
        ::mmap(nullptr, 4 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    base_ = static_cast<char*>(memory);
    if (::mprotect(base_, page_, PROT_NONE) != 0 ||
        ::mprotect(base_ + 3 * page_, page_, PROT_NONE) != 0) {
      ::munmap(base_, 4 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedPages() {
    if (base_ != nullptr) ::munmap(base_, 4 * page_);
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const { return base_ != nullptr; }
  // A copy of `text` (at most two pages) that ends where the last guard
  // page begins, or that begins where the first one ends.
  std::string_view Place(std::string_view text, bool at_end) const {
    char* at = at_end ? base_ + 3 * page_ - text.size() : base_ + page_;
    std::copy(text.begin(), text.end(), at);
    return {at, text.size()};
  }

 private:
  std::size_t page_ = 0;
  char* base_ = nullptr;
};

// Texts of every length from none to a few windows, of several kinds of
// character, whole or cut short at their end, against protected pages on
// either side: each kernel and each escaper reads none of them, and
// answers as the rules do.
TEST(Verbatim, TextsBetweenProtectedPages) {
  const GuardedPages pages;
  ASSERT_TRUE(pages.ok()) << "mmap or mprotect failed";
  const std::vector<std::string> fillers = {
      "a",
      "\xc3\xa9",
      "\xe4\xb8\xad",
      "\xf0\x9f\x98\x80",
      "\x01",
      "\xef\xbf\xbf",
      "a\xce\xb1\xe6\x97\xa5\xf0\x90\x8c\x80\"\xe2\x80\x8b\x80"};
  const std::vector<std::string> tails = {
      "", "\xc3", "\xe4", "\xe4\xb8", "\xf0\x9f", "\xf0\x9f\x98", "\x80", "\xe2\x80\x8b", "\""};
  std::string room;
  for (const std::string& filler : fillers) {
    for (std::size_t length = 0; length <= 260; ++length) {
      std::string body;
      while (body.size() < length) body += filler;
      body.resize(length);
      for (const std::string& tail : tails) {
        const std::string text = body + tail;
        const std::size_t expected = render::escape::VerbatimPrefix(text);
        std::string reference;
        render::escape::AppendReference(&reference, text);
        for (const bool at_end : {true, false}) {
          const std::string_view placed = pages.Place(text, at_end);
          for (const Implementation* implementation : Runnable()) {
            const std::size_t verbatim = PrefixOf(*implementation, placed);
            ASSERT_EQ(verbatim, expected) << implementation->name << " length " << text.size();
            room.assign(render::kernels::EscapedRoom(placed.size()), '\0');
            const char* end = render::escape::Write(room.data(), placed, verbatim, *implementation);
            ASSERT_EQ(std::string_view(room.data(), static_cast<std::size_t>(end - room.data())),
                      reference)
                << implementation->name << " length " << text.size();
          }
        }
      }
    }
  }
}

using random_text::Random;

// The printable code points from `first` up to `last`, encoded.
std::vector<std::string> PrintableBetween(char32_t first, char32_t last) {
  std::vector<std::string> printable;
  for (char32_t c = first; c <= last; ++c) {
    if (c >= 0xd800 && c <= 0xdfff) continue;
    if (!unicode::IsPrintable(c)) continue;
    std::string encoded;
    utf8::Append(&encoded, c);
    printable.push_back(encoded);
  }
  return printable;
}

// Text without locality: printable characters drawn at random from a whole
// plane or all of Unicode, so that the leads of a window lie on many pages
// and rows, and no window is like the one before. At every alignment, whole
// and with one character that is not printable at a place that moves; and
// mixed with other characters and bytes at random, through each escaper.
TEST(Verbatim, TextWithoutLocalityAtEveryAlignment) {
  const std::vector<const Implementation*> runnable = Runnable();
  if (runnable.empty()) GTEST_SKIP() << "no kernel on this CPU: the rules alone are used";
  struct Range {
    char32_t first, last;
  } const ranges[] = {{0x80, 0xffff}, {0x10000, 0x1ffff}, {0x80, 0x10ffff}, {0x1f300, 0x1faff}};
  // Not printable, and of the right shape: among them overlong forms of
  // 'A' of each length, and a surrogate, whose code points' bits would say
  // printable if the form were not refused first.
  const std::vector<std::string> others = {
      "\xe2\x80\x8b", "\xef\xbf\xbf", "\xf3\xa0\x80\x81", "\xc2\x85",         "\x01",
      "\xff",         "\xc1\x81",     "\xe0\x81\x81",     "\xf0\x80\x81\x81", "\xed\xa0\x80"};
  Random random(1);
  for (const Range& range : ranges) {
    const std::vector<std::string> printable = PrintableBetween(range.first, range.last);
    std::string body;
    while (body.size() < 2048) body += printable[random.Next() % printable.size()];
    std::string mixed;
    while (mixed.size() < 2048) {
      const std::uint32_t pick = random.Next();
      mixed +=
          pick % 8 == 0 ? others[pick / 8 % others.size()] : printable[pick / 8 % printable.size()];
    }
    for (std::size_t offset = 0; offset < 64; ++offset) {
      const std::string lead(offset, 'a');
      const std::string other = others[offset % others.size()];
      const std::size_t at = random.Next() % body.size();
      const std::size_t cut = at - at % 4;  // a byte that may begin a character
      const std::string holed = lead + body.substr(0, cut) + other + body.substr(cut);
      for (const std::string& text : {lead + body, holed}) {
        const std::size_t expected = render::escape::VerbatimPrefix(text);
        for (const Implementation* implementation : runnable) {
          ASSERT_EQ(PrefixOf(*implementation, text), expected)
              << implementation->name << " U+" << std::hex << static_cast<unsigned>(range.first)
              << "..U+" << static_cast<unsigned>(range.last) << std::dec << " offset " << offset;
        }
      }
      std::string reference;
      render::escape::AppendReference(&reference, lead + mixed);
      for (const Implementation* implementation : runnable) {
        std::string escaped;
        render::escape::Append(&escaped, lead + mixed, *implementation);
        ASSERT_EQ(escaped, reference) << implementation->name << " mixed, offset " << offset;
      }
    }
  }
}

// The code points from `first` up to `last` (multiples of 64, less one)
// that are not printable and share their block of 64 with printable ones,
// and the first of each block with none.
std::vector<char32_t> UnprintableBetween(char32_t first, char32_t last) {
  std::vector<char32_t> unprintable;
  for (char32_t block = first; block < last; block += 64) {
    if (block >= 0xd800 && block <= 0xdfff) continue;
    bool any = false;
    for (char32_t c = block; c < block + 64; ++c) any = any || unicode::IsPrintable(c);
    for (char32_t c = block; c < block + 64; ++c) {
      if (!unicode::IsPrintable(c) && (any || c == block)) unprintable.push_back(c);
    }
  }
  return unprintable;
}

// Each of `unprintable` after 40 characters of `printable` drawn at
// random (a run of a few windows, so that the first takes its steps and
// the others are decided as text without locality is) and `before`, if
// any, 4096 of them a text: each kernel escapes each text as the rules do.
void ExpectEachEscaped(const std::vector<char32_t>& unprintable,
                       const std::vector<std::string>& printable, Random* random,
                       char32_t before = 0) {
  constexpr std::size_t kEach = 4096;
  for (std::size_t first = 0; first < unprintable.size(); first += kEach) {
    std::string text;
    for (std::size_t k = first; k < std::min(first + kEach, unprintable.size()); ++k) {
      for (int i = 0; i < 40; ++i) text += printable[random->Next() % printable.size()];
      if (before != 0) utf8::Append(&text, before);
      utf8::Append(&text, unprintable[k]);
    }
    std::string reference;
    render::escape::AppendReference(&reference, text);
    for (const Implementation* implementation : Runnable()) {
      std::string escaped;
      render::escape::Append(&escaped, text, *implementation);
      // The texts are long: where they part, and what follows.
      const std::size_t at =
          std::mismatch(escaped.begin(), escaped.end(), reference.begin(), reference.end()).first -
          escaped.begin();
      ASSERT_EQ(escaped.substr(at, 24), reference.substr(at, 24))
          << implementation->name << " from U+" << std::hex
          << static_cast<unsigned>(unprintable[first]) << std::dec << ", at byte " << at;
    }
  }
}

// Every code point that is not printable and shares its block of 64 with
// printable ones, and the first of each block with none, among printable
// characters drawn at random from all of Unicode, and again from its own
// row of 4096 code points, so that its window has no locality but that
// of the row: its leads are decided by the lookups of every lead at once,
// by a row decided exactly and each alone. And once more with a character
// of another row just before each (a Greek letter, or for row 0 an emoji:
// the first pass leaves it, the lookups at once decide it), so that the
// windows before it lie in the row but its own does not.
TEST(Verbatim, EveryUnprintableAmongTextWithoutLocality) {
  if (Runnable().empty()) GTEST_SKIP() << "no kernel on this CPU: the rules alone are used";
  Random random(2);
  ExpectEachEscaped(UnprintableBetween(0x80, 0x10ffff), PrintableBetween(0x80, 0x10ffff), &random);
  for (char32_t row = 0; row < 0x110000; row += 0x1000) {
    const std::vector<std::string> printable = PrintableBetween(row, row + 0xfff);
    if (printable.empty()) continue;
    const std::vector<char32_t> unprintable =
        UnprintableBetween(std::max<char32_t>(row, 0x80), row + 0xfff);
    ExpectEachEscaped(unprintable, printable, &random);
    ExpectEachEscaped(unprintable, printable, &random, row == 0 ? U'\U0001F600' : U'\u03B1');
  }
}

#if defined(__x86_64__)
// Whether the upper halves of ymm0..15 are all clear, as vzeroupper leaves
// them. Nothing between a kernel's return and this may touch them: this
// file is compiled for SSE2, whose instructions keep them as they are.
bool UpperHalvesClear() {
  alignas(32) unsigned char registers[16][32];
  asm volatile(
      "vmovdqu %%ymm0, 0(%0)\n\tvmovdqu %%ymm1, 32(%0)\n\tvmovdqu %%ymm2, 64(%0)\n\t"
      "vmovdqu %%ymm3, 96(%0)\n\tvmovdqu %%ymm4, 128(%0)\n\tvmovdqu %%ymm5, 160(%0)\n\t"
      "vmovdqu %%ymm6, 192(%0)\n\tvmovdqu %%ymm7, 224(%0)\n\tvmovdqu %%ymm8, 256(%0)\n\t"
      "vmovdqu %%ymm9, 288(%0)\n\tvmovdqu %%ymm10, 320(%0)\n\tvmovdqu %%ymm11, 352(%0)\n\t"
      "vmovdqu %%ymm12, 384(%0)\n\tvmovdqu %%ymm13, 416(%0)\n\tvmovdqu %%ymm14, 448(%0)\n\t"
      "vmovdqu %%ymm15, 480(%0)"
      :
      : "r"(registers)
      : "memory");
  return std::all_of(std::begin(registers), std::end(registers), [](const auto& r) {
    return std::all_of(r + 16, r + 32, [](unsigned char b) { return b == 0; });
  });
}

// Each kernel and escaper returns with the upper halves of the vector
// registers clear, whatever path its windows took: the SSE code that runs
// after it would otherwise wait on them (a loop of it ran at a third of
// its speed after the AVX2 kernel so). Printable characters at random from
// each row of 4096 code points, whole and with escapes among them.
TEST(Verbatim, KernelsLeaveTheUpperHalvesClear) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no vector registers of 32 bytes";
  Random random(3);
  std::string room;
  for (char32_t row = 0; row < 0x110000; row += 0x1000) {
    const std::vector<std::string> printable = PrintableBetween(row, row + 0xfff);
    if (printable.empty()) continue;
    std::string whole, mixed;
    while (whole.size() < 4096) whole += printable[random.Next() % printable.size()];
    while (mixed.size() < 4096) {
      const std::uint32_t pick = random.Next();
      mixed += pick % 64 == 0 ? "\t" : printable[pick / 64 % printable.size()];
    }
    room.assign(render::kernels::EscapedRoom(mixed.size()), '\0');
    for (const Implementation* implementation : Runnable()) {
      implementation->kernel(reinterpret_cast<const unsigned char*>(whole.data()), whole.size());
      EXPECT_TRUE(UpperHalvesClear())
          << implementation->name << " kernel, row U+" << std::hex << static_cast<unsigned>(row);
      implementation->escape(mixed, 0, room.data());
      EXPECT_TRUE(UpperHalvesClear())
          << implementation->name << " escaper, row U+" << std::hex << static_cast<unsigned>(row);
    }
  }
}
#endif

}  // namespace

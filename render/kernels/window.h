#ifndef KEZ_RENDER_KERNELS_WINDOW_H_
#define KEZ_RENDER_KERNELS_WINDOW_H_

// The part of a verbatim kernel that every instruction set shares. A kernel
// file defines how one 64-byte window is classified into bit masks (Isa::
// Classify, and Isa::ClassifyHigh for its high bytes), which plain integer
// code here examines it by, and perhaps how a window with high bytes is
// examined whole in vector code (Isa::End, and Isa::Undecided: those of
// render/kernels/window_vector.h, for every kernel with byte shuffles), and
// instantiates Prefix (and the escape loop of render/kernels/escape_loop.h)
// with them. Where escapes are dense, the escape loop asks instead which
// characters of a window are escaped, all at once (EscapesIn), from the
// masks, and some kernels find the hex digits of their forms all at once
// too (Isa::FindDigits).
//
// What makes a kernel's answer the rules' answer:
// - A plain window (no special and no high byte) is verbatim whole.
// - A run ends at the first special byte, or at the first lead whose
//   character is not printable, or at the first byte whose shape is wrong:
//   a continuation byte no lead asks for, or a lead without the
//   continuation bytes it asks for. Where escapes are dense, such bytes
//   are escaped each on its own, as the rules escape them: a lead begins a
//   character only with every continuation byte it asks for, and a
//   continuation byte that no such lead asks for begins nothing. A lead
//   whose continuation bytes are there but whose character the rules
//   refuse (an overlong form, a surrogate, a value past U+10FFFF) leaves
//   them to begin nothing too.
// - A character is vouched for only by a table built from the flat
//   bitmap at compile time, and no table vouches for an overlong form, a
//   surrogate or a value past U+10FFFF; what none vouches for, the rules
//   decide.
// - A window reads at most kReach bytes past its end, and the text's last
//   bytes, too few for a window, go by the rules themselves.
//
// Each kernel file is compiled for its own instruction set, so everything
// here has internal linkage: nothing compiled for one CPU may be picked by
// the linker for another.

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "render/rules.h"
#include "unicode/printable.h"

namespace render::kernels {
namespace {

using Byte = unsigned char;

// Where the kinds of high byte begin: continuation bytes from 0x80, and
// leads of two, three and four bytes from 0xc0, 0xe0 and 0xf0.
constexpr Byte kFirstContinuation = 0x80;
constexpr Byte kFirstLead = 0xc0;
constexpr Byte kFirstThreeByteLead = 0xe0;
constexpr Byte kFirstFourByteLead = 0xf0;

constexpr int kWindow = 64;
// Bytes past a window that a kernel may read: a lead's continuation bytes
// and the byte after them, from the window's last byte.
constexpr int kReach = 4;

// One bit per byte of a window, bit i for byte i.
struct Masks {
  std::uint64_t special;  // ASCII that is escaped: controls, DEL, quote and backslash
  std::uint64_t high;     // 0x80 and above
};
struct HighMasks {
  std::uint64_t cont;   // continuation bytes, 0x80..0xBF
  std::uint64_t three;  // 0xE0 and above: leads of three bytes or more
  std::uint64_t four;   // 0xF0 and above: leads of four bytes
};

int LowestBit(std::uint64_t bits) { return __builtin_ctzll(bits); }
int HighestBit(std::uint64_t bits) { return 63 - __builtin_clzll(bits); }

// Whether the run ends at a special ASCII byte with no high byte before it:
// then the rest of the window does not matter.
bool EndsInAscii(const Masks& m) {
  return m.special != 0 && (m.high == 0 || LowestBit(m.special) < LowestBit(m.high));
}

// The length of the character whose lead (0xc0 and above) is q[0], as the
// masks count it.
[[gnu::always_inline]] inline int LeadLength(const Byte* q) {
  return q[0] >= kFirstFourByteLead ? 4 : q[0] >= kFirstThreeByteLead ? 3 : 2;
}

// Printable(p) for the lead at p of each length: whether the sequence, whose
// continuation bytes are there, is a printable character in its shortest
// form. The flat bitmap's word is the code point without its last six
// bits. Its bits for surrogates are clear.
bool FlatBit(std::uint32_t word, Byte last) {
  return (unicode::kFlat.word[word] >> (last & 0x3fu)) & 1;
}
bool Printable2(const Byte* p) {  // C0 and C1 only make overlong forms
  return p[0] >= 0xc2 && FlatBit(p[0] & 0x1fu, p[1]);
}
bool Printable3(const Byte* p) {  // E0 80..9F is overlong
  const std::uint32_t word = (p[0] & 0x0fu) << 6 | (p[1] & 0x3fu);
  return word >= (0x800 >> 6) && FlatBit(word, p[2]);
}
// F0 80..8F is overlong, F4 90.. and F5.. too high. In line, or GCC makes
// it a call for each four-byte lead where escapes are dense.
[[gnu::always_inline]] inline bool Printable4(const Byte* p) {
  // The word with four bits of the lead, so that F8..FF give words past
  // any code point's: one test then keeps the bitmap's words, from
  // U+10000 to its limit, and one more those above it.
  constexpr std::uint32_t kFirst = 0x10000 >> 6, kLimit = unicode::data::kTableLimit >> 6;
  const std::uint32_t word = (p[0] & 0x0fu) << 12 | (p[1] & 0x3fu) << 6 | (p[2] & 0x3fu);
  if (word - kFirst < kLimit - kFirst) return FlatBit(word, p[3]);
  return word >= kLimit && p[0] <= 0xf4 &&
         unicode::IsPrintable(char32_t(word) << 6 | (p[3] & 0x3fu));
}

// Marks in *bad the leads in `leads` whose character `printable` refuses.
template <bool (*printable)(const Byte*)>
void MarkUnprintable(const Byte* p, std::uint64_t leads, std::uint64_t* bad) {
  for (; leads != 0; leads &= leads - 1) {
    const int i = LowestBit(leads);
    *bad |= std::uint64_t{!printable(p + i)} << i;
  }
}

// How far a verbatim run reaches in a window, and whether a character that
// is not verbatim ends it there; if not, the run goes on in a window that
// starts at `reach` (a character that straddles the window's end starts the
// next one).
struct Reach {
  int reach;
  bool stopped;
};

// The leads of a window with high bytes, of each length; the continuation
// bytes they ask for; and those whose character straddles the window's
// end, which begins the next window.
struct Leads {
  std::uint64_t all, two, three, four;
  std::uint64_t claimed, straddle;
};
inline Leads ClassifyLeads(const Masks& m, const HighMasks& h) {
  Leads l;
  l.all = m.high & ~h.cont;
  l.two = l.all & ~h.three;
  l.three = h.three & ~h.four;
  l.four = h.four;
  l.claimed = l.all << 1 | h.three << 2 | h.four << 3;
  l.straddle = (l.two & std::uint64_t{1} << 63) | (l.three & std::uint64_t{3} << 62) |
               (l.four & std::uint64_t{7} << 61);
  return l;
}

// The leads of `l` among `bits`.
inline Leads Among(Leads l, std::uint64_t bits) {
  l.all &= bits;
  l.two &= bits;
  l.three &= bits;
  l.four &= bits;
  return l;
}

// Marks in *bad the leads of `l` that do not straddle and whose character
// is not printable, each looked up in the flat bitmap.
inline void MarkUnprintable(const Byte* p, const Leads& l, std::uint64_t* bad) {
  MarkUnprintable<Printable2>(p, l.two & ~l.straddle, bad);
  MarkUnprintable<Printable3>(p, l.three & ~l.straddle, bad);
  MarkUnprintable<Printable4>(p, l.four & ~l.straddle, bad);
}

// Examines the window at p, which begins a character and has high bytes.
// Every character is checked in its class, without branching on its
// length; the first failure, by position, decides.
inline Reach Window(const Byte* p, Masks m, HighMasks h) {
  const Leads l = ClassifyLeads(m, h);
  // Continuation bytes no lead asks for are stray, and a lead that asks
  // for a byte that is not one fails.
  std::uint64_t bad = m.special | (h.cont & ~l.claimed);
  for (std::uint64_t missing = l.claimed & ~h.cont; missing != 0; missing &= missing - 1) {
    const std::uint64_t before = (std::uint64_t{1} << LowestBit(missing)) - 1;
    bad |= std::uint64_t{1} << HighestBit(l.all & before);
  }
  MarkUnprintable(p, l, &bad);
  const std::uint64_t ends = bad | l.straddle;
  if (ends == 0) return {kWindow, false};
  const int first = LowestBit(ends);
  return {first, ((bad >> first) & 1) != 0};
}

// Where the masks alone end the run in the window at p, which is not plain:
// at a special ASCII byte before any high one, or at a first high byte that
// begins no character (binary data). kOpen where its high bytes must be
// examined.
constexpr int kOpen = -1;
inline int EndByMasks(const Byte* p, const Masks& m) {
  if (EndsInAscii(m)) return LowestBit(m.special);
  const int first_high = LowestBit(m.high);
  return rules::BeginsCharacter(p[first_high]) ? kOpen : first_high;
}

// Skips the plain windows from *done on; returns whether a window that is
// not plain was met before fewer than a window's bytes remain, with its
// masks in *m.
template <class Isa>
[[gnu::always_inline]] inline bool NextMarked(const Byte* p, std::size_t n, std::size_t* done,
                                              Masks* m) {
  for (; n - *done >= kWindow + kReach; *done += kWindow) {
    *m = Isa::Classify(p + *done);
    if ((m->special | m->high) != 0) return true;
  }
  return false;
}

// The two kinds of Isa a kernel file defines. Both classify a window into
// Masks (Isa::Classify) and HighMasks (Isa::ClassifyHigh), which plain
// integer code here examines it by; some also examine a window with high
// bytes whole, in vector code, for the runs (Isa::End) and for
// the leads of a window where escapes are dense (Isa::Undecided: those
// that their lookups leave, with those they refuse marked).
template <class Isa>
concept Classifies = requires(const Byte* p) {
  { Isa::Classify(p) } -> std::same_as<Masks>;
};
template <class Isa>
concept ClassifiesHigh = Classifies<Isa> && requires(const Byte* p) {
  { Isa::ClassifyHigh(p) } -> std::same_as<HighMasks>;
};
template <class Isa>
concept ExaminesWindows = ClassifiesHigh<Isa> &&
    requires(const Byte* p, typename Isa::Carry* carry, const Leads& l, std::uint64_t* bad) {
  { Isa::End(p, carry) } -> std::same_as<int>;
  { Isa::Undecided(p, l, bad, carry) } -> std::same_as<Leads>;
};

// Where escapes are dense, the last four hex digits of the code points of
// a window's escaped characters of three bytes or four, found all at once:
// byte i's are those of the code point that p[i], p[i + 1] and p[i + 2]
// make as a three-byte character, and so a four-byte character's are at
// its second byte. Some kernels find them (Isa::FindDigits); the others
// decode each escaped character.
struct Digits {
  char at[kWindow][4];
};
template <class Isa>
concept FindsDigits = requires(const Byte* p, Digits* digits) {
  Isa::FindDigits(p, digits);
};

// What a text's windows hand each other: the Isa's own Carry, where it
// examines windows whole, or nothing.
template <class Isa>
struct CarryOf {
  struct None {};
  using Type = None;
};
template <ExaminesWindows Isa>
struct CarryOf<Isa> {
  using Type = typename Isa::Carry;
};
template <class Isa>
using WindowCarry = typename CarryOf<Isa>::Type;

// Which characters of the window at p, which begins one, are escaped, all
// at once: for the escape loop, where escapes are dense. What begins no
// character is escaped a byte at a time: escaped ASCII, a lead that lacks
// a continuation byte it asks for, and a continuation byte that no lead
// with all of its own asks for.
struct Escapes {
  std::uint64_t at;      // bit i where the character or byte at byte i is escaped
  std::uint64_t shaped;  // of those, the leads with all their continuation bytes
  int reach;             // where the characters it decides end
};
template <ClassifiesHigh Isa>
[[gnu::always_inline]] inline Escapes EscapesIn(const Byte* p, WindowCarry<Isa>* carry) {
  const Masks m = Isa::Classify(p);
  if (m.high == 0) return {m.special, 0, kWindow};
  const HighMasks h = Isa::ClassifyHigh(p);
  Leads l = ClassifyLeads(m, h);
  std::uint64_t at = m.special;
  if (l.claimed != h.cont) {
    // Only the leads with all the continuation bytes they ask for begin
    // characters, and only theirs are part of one.
    const std::uint64_t c1 = h.cont >> 1, c2 = c1 & h.cont >> 2, c3 = c2 & h.cont >> 3;
    l = Among(l, (l.two & c1) | (l.three & c2) | (l.four & c3));
    at |= (m.high & ~h.cont & ~l.all) |
          (h.cont & ~(l.all << 1 | (l.three | l.four) << 2 | l.four << 3));
  }
  // The characters that straddle the window's end begin the next one.
  const std::uint64_t before = l.straddle == 0 ? ~std::uint64_t{0} : (l.straddle & -l.straddle) - 1;
  l = Among(l, before);
  // What the Isa's own lookups leave, each lead is looked up alone.
  if constexpr (ExaminesWindows<Isa>) {
    MarkUnprintable(p, Isa::Undecided(p, l, &at, carry), &at);
  } else {
    MarkUnprintable(p, l, &at);
  }
  at &= before;
  return {at, at & l.all, l.straddle == 0 ? kWindow : LowestBit(l.straddle)};
}

// What Isa::End(p, &carry) answers where the run goes on past the
// window; otherwise it answers the offset where the run ends. `carry`,
// the Isa's own, is what a window hands the next (such as whether the
// next must check its first bytes itself).
constexpr int kPast = 2 * kWindow;

// The tail from `done`, too short for a window, by the rules themselves.
inline std::size_t WithTail(const Byte* p, std::size_t n, std::size_t done) {
  return done + rules::VerbatimPrefix(p + done, p + n);
}

// The windows from one with high bytes on, and the tail: out of line, so
// that the loop over ASCII in Prefix keeps its few registers and constants
// to itself, and this one keeps the lookups' constants across windows.
template <ExaminesWindows Isa>
[[gnu::noinline]] std::size_t MixedPrefix(const Byte* p, std::size_t n, std::size_t done) {
  // A window is checked from the bytes that begin characters, so a
  // continuation byte where the run begins is stray.
  if (done < n && rules::IsContinuation(p[done])) return done;
  typename Isa::Carry carry;
  for (; n - done >= kWindow + kReach; done += kWindow) {
    if (const int end = Isa::End(p + done, &carry); end != kPast) {
      return done + static_cast<std::size_t>(end);
    }
  }
  // Where a window still fits, one more ends kReach short of the text's
  // end, so that the tail is only that and a character. It may begin
  // inside what is vouched for already.
  if (n - done > kReach && n >= kWindow + kReach) {
    const std::size_t last = n - kWindow - kReach;
    if (const int end = Isa::End(p + last, &carry); end != kPast) {
      return last + static_cast<std::size_t>(end);
    }
    done = last + kWindow;
  }
  // The tail begins at the lead of the last character vouched for.
  while (done < n && rules::IsContinuation(p[done])) --done;
  return WithTail(p, n, done);
}

template <ClassifiesHigh Isa>
[[gnu::noinline]] std::size_t MixedPrefix(const Byte* p, std::size_t n, std::size_t done) {
  Masks m;
  while (NextMarked<Isa>(p, n, &done, &m)) {
    if (const int end = EndByMasks(p + done, m); end != kOpen) {
      return done + static_cast<std::size_t>(end);
    }
    const Reach reach = Window(p + done, m, Isa::ClassifyHigh(p + done));
    done += static_cast<std::size_t>(reach.reach);
    if (reach.stopped) return done;
  }
  return WithTail(p, n, done);
}

// A kernel, on either kind of Isa: plain windows while they last, then
// MixedPrefix.
template <Classifies Isa>
[[gnu::always_inline]] inline std::size_t Prefix(const Byte* p, std::size_t n) {
  std::size_t done = 0;
  Masks m;
  if (NextMarked<Isa>(p, n, &done, &m)) {
    if (const int end = EndByMasks(p + done, m); end != kOpen) {
      return done + static_cast<std::size_t>(end);
    }
  }
  return MixedPrefix<Isa>(p, n, done);
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_WINDOW_H_

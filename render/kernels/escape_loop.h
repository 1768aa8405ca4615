#ifndef KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_
#define KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_

// The escape loop that each verbatim kernel file compiles around its
// kernel: it copies what the kernel vouches for and applies the rules to
// the character where the kernel stopped, and where escapes are dense
// takes a window at a time, with all its escapes at once. Internal linkage
// throughout, as in render/kernels/window.h.

#include <string_view>

#include "render/kernels/kernels.h"
#include "render/kernels/window.h"
#include "render/rules.h"

namespace render::kernels {
namespace {

// A verbatim run this short is copied with one fixed-size store.
constexpr std::ptrdiff_t kShortRun = 64;
// No store reaches further than this from where the output has got to (a
// byte's form is stored as four, a character's as it is), and so none
// further past its end.
static_assert(kShortRun <= static_cast<std::ptrdiff_t>(kStoreReach));
// Runs up to this long are stored in moves of kShortRun; longer ones are
// copied at once, where a move at a time costs more than the call.
constexpr std::size_t kStoredRun = 256;
// Where escapes are dense (after kShortRunsToDense runs in a row shorter
// than kShortRunEnd), the escape loop takes a window at a time, all its
// escapes at once, until a window has none: a run that short costs the
// kernel more to find than the window's masks (runs of three CJK
// characters, 9 bytes, ran 4 times slower so), and one of a line's length
// less (lines of CJK, 24 to 60 bytes, took 1.5 times the instructions as
// windows).
constexpr std::size_t kShortRunEnd = 16;
constexpr int kShortRunsToDense = 2;
// Between a window's escapes, a run is copied with one store of kNearRun,
// and one more of the rest of kShortRun where it is longer: stores of
// kShortRun each time cost a dense window more than the test (a control
// every 8 bytes ran 1.2 times as fast so).
constexpr std::ptrdiff_t kNearRun = 16;

// How EscapeWindow writes the forms of a window's escaped characters:
// each decoded, or those of three bytes or four from the last digits of
// their code points, which the Isa finds for all of them at once first
// (FindsDigits).
enum class Forms { kDecoded, kDigits };

// The characters of the window at p, which begins one, up to where it
// decides them: each run copied with a store or two, each escaped
// character by the rules, and each byte that begins none in its own form.
// Returns where they end.
template <class Isa, Forms kForms>
rules::Position EscapeWindow(rules::Position at, const Escapes& window) {
  auto [p, w] = at;
  const Byte* from = p;  // the first byte not yet written
  [[maybe_unused]] Digits digits;
  if constexpr (kForms == Forms::kDigits) {
    if (window.shaped != 0) Isa::FindDigits(p, &digits);
  }
  for (std::uint64_t escaped = window.at; escaped != 0; escaped &= escaped - 1) {
    const int i = LowestBit(escaped);
    const Byte* q = p + i;
    rules::Store<kNearRun>(w, from);
    if (q - from > kNearRun) rules::Store<kShortRun - kNearRun>(w + kNearRun, from + kNearRun);
    w += q - from;
    from = q + 1;
    if ((window.shaped >> i & 1) == 0) {
      w = rules::PutByte(q, w).w;
      continue;
    }
    // The masks have found the lead's continuation bytes.
    if constexpr (kForms == Forms::kDigits) {
      if (const int length = rules::BeginsCharacter(*q) ? rules::LongLength(q) : 0; length != 0) {
        w = rules::PutDigits(w, q, length, digits.at[i + length - 3]);
        from = q + length;
        continue;
      }
    }
    if (const rules::Decoded decoded =
            rules::BeginsCharacter(*q) ? rules::DecodeShaped(q) : rules::kInvalid;
        decoded.length != 0) {
      w = rules::PutCode(w, decoded.code);
      from = q + decoded.length;
      continue;
    }
    // The rules refuse the lead, and its continuation bytes begin nothing:
    // each byte of them has its own form.
    for (from = q + LeadLength(q); q < from; ++q) w = rules::PutByte(q, w).w;
  }
  if (const Byte* reach = p + window.reach; from < reach) {
    rules::Store<kShortRun>(w, from);
    w += reach - from;
    from = reach;
  }
  return {from, w};
}

// Where escapes are dense, the windows from p on, each taken whole, until
// one has no escape (a long run may begin there, and the kernel takes it)
// or the text is too near its end for one. Returns where they stop. Out of
// line: in line, its registers cost the loop over runs 4 to 10 % where
// escapes are few. With Forms::kDigits, for text whose escapes are
// characters: a loop of its own, so that the loop where bytes are escaped
// keeps its registers.
template <class Isa, Forms kForms>
[[gnu::noinline]] rules::Position Windows(rules::Position at, const Byte* end,
                                          WindowCarry<Isa>* carry) {
  // A store of kShortRun from any byte of a window stays in the text.
  while (end - at.p >= kWindow + kShortRun) {
    const Escapes window = EscapesIn<Isa>(at.p, carry);
    if (window.at == 0) break;
    at = EscapeWindow<Isa, kForms>(at, window);
  }
  return at;
}

// Windows, for text whose last escape was `last` bytes long: escaped
// characters of three bytes or four take their forms from the Isa's
// digits, where it finds them.
template <class Isa>
rules::Position DenseWindows(rules::Position at, const Byte* end, WindowCarry<Isa>* carry,
                             std::ptrdiff_t last) {
  if constexpr (FindsDigits<Isa>) {
    if (last >= 3) return Windows<Isa, Forms::kDigits>(at, end, carry);
  }
  return Windows<Isa, Forms::kDecoded>(at, end, carry);
}

// Writes the n verbatim bytes at p (of a text that ends at `end`) at w;
// returns where writing resumes. A run is stored in fixed-size moves, which
// may reach past it (the text permitting), and a long one copied at once:
// a copy of variable length costs a call whose branches mispredict as run
// lengths vary.
[[gnu::always_inline]] inline char* Run(char* w, const Byte* p, const Byte* end, std::size_t n) {
  if (n <= kShortRun && end - p >= kShortRun) {
    rules::Store<kShortRun>(w, p);
  } else if (n <= kStoredRun && end - p >= static_cast<std::ptrdiff_t>(n) + kShortRun) {
    for (std::size_t i = 0; i < n; i += kShortRun) rules::Store<kShortRun>(w + i, p + i);
  } else if (n != 0) {  // an empty text may have no bytes at all
    rules::Copy(w, p, n);
  }
  return w + n;
}

// The text's first `known` bytes are its verbatim prefix, as the kernel
// found it: the scan goes on from there.
template <class Isa>
char* Escape(std::string_view text, std::size_t known, char* out) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  char* w = Run(out, p, end, known);
  p += known;
  std::size_t verbatim = known;
  int short_runs = 0;
  WindowCarry<Isa> carry;
  while (p < end) {
    // The character here is escaped.
    const Byte* const escaped = p;
    const rules::Position next = rules::PutEscaped(p, end, w);
    p = next.p;
    w = next.w;
    // Where escapes are dense (the kernel's last runs were short), a run
    // costs more to find than to copy: the windows go on whole, each one's
    // escapes found at once.
    short_runs = verbatim < kShortRunEnd ? short_runs + 1 : 0;
    if (short_runs >= kShortRunsToDense) {
      const rules::Position dense = DenseWindows<Isa>({p, w}, end, &carry, p - escaped);
      p = dense.p;
      w = dense.w;
    }
    verbatim = Prefix<Isa>(p, static_cast<std::size_t>(end - p));
    w = Run(w, p, end, verbatim);
    p += verbatim;
  }
  return w;
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_

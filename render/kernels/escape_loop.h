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
// The room a character's form takes, its longest rounded up to a store.
constexpr std::ptrdiff_t kFormRoom = 16;
static_assert(kFormRoom >= static_cast<std::ptrdiff_t>(rules::kLongestForm));
// The room the buffer has before each run: a store of kShortRun and the
// form of the character after it.
constexpr std::ptrdiff_t kRoom = kShortRun + kFormRoom;
// Longer runs than this are written from the text: above it, a second
// copy through the buffer costs more than a write of their own.
constexpr std::size_t kStoredRun = 256;
static_assert(kStoredRun + kRoom <= rules::kBuffer);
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
// The most a window's forms take: four bytes a byte of it (\xff for one,
// \u2028 for three, \U000e0001 for four), and a store of kShortRun.
constexpr std::ptrdiff_t kWindowRoom = 4 * kWindow + kShortRun;
static_assert(kWindowRoom <= static_cast<std::ptrdiff_t>(rules::kBuffer));

// Hands the buffer's contents to the sink; returns where writing resumes.
char* Flush(const Sink& sink, char* buffer, char* w) {
  if (w != buffer) sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
  return buffer;
}

// The characters of the window at p, which begins one, up to where it
// decides them: each run copied with a store or two, each escaped
// character by the rules, and each byte that begins none in its own form.
// Returns where they end.
rules::Position EscapeWindow(rules::Position at, const Escapes& window) {
  auto [p, w] = at;
  const Byte* from = p;  // the first byte not yet written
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
// escapes are few.
template <class Isa>
[[gnu::noinline]] rules::Position Windows(const Sink& sink, char* buffer, rules::Position at,
                                          const Byte* end, WindowCarry<Isa>* carry) {
  auto [p, w] = at;
  // A store of kShortRun from any byte of a window stays in the text.
  while (end - p >= kWindow + kShortRun) {
    if (buffer + rules::kBuffer - w < kWindowRoom) w = Flush(sink, buffer, w);
    const Escapes window = EscapesIn<Isa>(p, carry);
    if (window.at == 0) break;
    const rules::Position next = EscapeWindow({p, w}, window);
    p = next.p;
    w = next.w;
  }
  return {p, w};
}

// Writes the n verbatim bytes at p (of a text that ends at `end`) after
// w; returns where writing resumes. A run is stored through the buffer in
// fixed-size moves, which may reach past it (text and buffer permitting),
// and a long one written from the text itself: a copy of variable length
// costs a call whose branches mispredict as run lengths vary.
[[gnu::always_inline]] inline char* Run(const Sink& sink, char* buffer, char* w, const Byte* p,
                                        const Byte* end, std::size_t n) {
  using rules::kBuffer;
  if (n <= kShortRun && end - p >= kShortRun) {
    rules::Store<kShortRun>(w, p);
    return w + n;
  }
  if (const auto reach = static_cast<std::ptrdiff_t>(n) + kRoom;
      n <= kStoredRun && end - p >= reach) {
    if (buffer + kBuffer - w < reach) w = Flush(sink, buffer, w);
    for (std::size_t i = 0; i < n; i += kShortRun) rules::Store<kShortRun>(w + i, p + i);
    return w + n;
  }
  w = Flush(sink, buffer, w);
  sink.write(sink.context, reinterpret_cast<const char*>(p), n);
  return w;
}

// The text's first `known` bytes are its verbatim prefix, as the kernel
// found it: the scan goes on from there.
template <class Isa>
void Escape(const Sink& sink, std::string_view text, std::size_t known) {
  using rules::kBuffer;
  char buffer[kBuffer];
  // Room for a run's store and a character's form after it, so that one
  // test a run will do.
  char* const limit = buffer + kBuffer - kRoom;
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  char* w = Run(sink, buffer, buffer, p, end, known);
  p += known;
  std::size_t verbatim = known;
  int short_runs = 0;
  WindowCarry<Isa> carry;
  while (p < end) {
    // The character here is escaped.
    const rules::Position next = rules::PutEscaped(p, end, w);
    p = next.p;
    w = next.w;
    // Where escapes are dense (the kernel's last runs were short), a run
    // costs more to find than to copy: the windows go on whole, each one's
    // escapes found at once.
    short_runs = verbatim < kShortRunEnd ? short_runs + 1 : 0;
    if (short_runs >= kShortRunsToDense) {
      const rules::Position dense = Windows<Isa>(sink, buffer, {p, w}, end, &carry);
      p = dense.p;
      w = dense.w;
    }
    if (w > limit) w = Flush(sink, buffer, w);
    verbatim = Prefix<Isa>(p, static_cast<std::size_t>(end - p));
    w = Run(sink, buffer, w, p, end, verbatim);
    p += verbatim;
  }
  Flush(sink, buffer, w);
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_

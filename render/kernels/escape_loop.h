#ifndef KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_
#define KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_

// The escape loop that each verbatim kernel file compiles around its
// kernel: it copies what the kernel vouches for and applies the rules to
// the character where the kernel stopped. Internal linkage throughout, as
// in render/kernels/window.h.

#include <algorithm>
#include <string_view>

#include "render/rules.h"
#include "render/kernels/kernels.h"
#include "render/kernels/window.h"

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
// The bytes of a block that BeginsNone examines: their forms, "\xff" at
// the longest, fit the room the buffer has.
constexpr int kBlock = 16;
constexpr int kLongestByteForm = 4;
static_assert(kBlock * kLongestByteForm <= kRoom);
// Where escapes are dense: a run shorter than kShortRunEnd counts as short,
// and after kShortRunsToDense short runs in a row, kDenseStretch
// characters go by the rules alone.
constexpr std::size_t kShortRunEnd = 8;
constexpr int kShortRunsToDense = 2;
constexpr int kDenseStretch = 32;

// Hands the buffer's contents to the sink; returns where writing resumes.
char* Flush(const Sink& sink, char* buffer, char* w) {
  if (w != buffer) sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
  return buffer;
}

// Where escapes are dense, the characters from p on, up to a stretch of
// them, by the rules alone; returns where they end.
rules::Position Dense(const Sink& sink, char* buffer, char* limit, rules::Position at,
                      const Byte* end) {
  auto [p, w] = at;
  const Byte* const stop = p + std::min<std::ptrdiff_t>(kDenseStretch, end - p);
  while (p < stop) {
    if (w > limit) w = Flush(sink, buffer, w);
    // Where no byte of a block begins a character, each byte has its own
    // form, and the block goes without a test per byte.
    if (end - p >= kBlock && BeginsNone(p)) {
      for (int i = 0; i < kBlock; ++i) w = rules::PutByte(p + i, w).w;
      p += kBlock;
      continue;
    }
    const rules::Position next = rules::Step(p, end, w);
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
  while (p < end) {
    // The character here is escaped.
    const rules::Position next = rules::Step(p, end, w);
    p = next.p;
    w = next.w;
    // Where escapes are dense (the kernel's last runs were short), the
    // rules go on alone for a stretch, as the reference does, since asking
    // the kernel costs more than it saves.
    short_runs = verbatim < kShortRunEnd ? short_runs + 1 : 0;
    if (short_runs >= kShortRunsToDense) {
      const rules::Position dense = Dense(sink, buffer, limit, {p, w}, end);
      p = dense.p;
      w = dense.w;
    }
    if (w > limit) w = Flush(sink, buffer, w);
    verbatim = Prefix<Isa, Start::kAfterEscape>(p, static_cast<std::size_t>(end - p));
    w = Run(sink, buffer, w, p, end, verbatim);
    p += verbatim;
  }
  Flush(sink, buffer, w);
}

}  // namespace
}  // namespace render::kernels

#endif  // KEZ_RENDER_KERNELS_ESCAPE_LOOP_H_

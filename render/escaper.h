#ifndef KEZ_RENDER_ESCAPER_H_
#define KEZ_RENDER_ESCAPER_H_

// The escaper that each verbatim kernel file compiles around its kernel:
// it copies what the kernel vouches for and applies the rules to the
// character where the kernel stopped. Internal linkage throughout, as in
// render/verbatim_window.h.

#include <algorithm>
#include <string_view>

#include "render/rules.h"
#include "render/verbatim.h"
#include "render/verbatim_window.h"

namespace render::verbatim {
namespace {

// A verbatim run this short is copied with one fixed-size store.
constexpr std::ptrdiff_t kShortRun = 64;
// The room the buffer has before each run: a store of kShortRun and the
// longest form of the character after it.
constexpr std::ptrdiff_t kRoom = kShortRun + 16;
static_assert(kRoom >= kShortRun + static_cast<std::ptrdiff_t>(rules::kLongestForm));
// Longer runs than this are written from the text: above it, a second
// copy through the buffer costs more than a write of their own.
constexpr std::size_t kStoredRun = rules::kBuffer / 16;
// The bytes of a block that BeginsNone examines: their forms fit the
// room the buffer has.
constexpr int kBlock = 16;
static_assert(kBlock * 4 <= kRoom);
// How many characters go by the rules alone where escapes are dense.
constexpr int kDenseStretch = 32;

// Hands the buffer's contents to the sink; returns where writing resumes.
char* Flush(const Sink& sink, char* buffer, char* w) {
  sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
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

template <class Isa>
void Escape(const Sink& sink, std::string_view text) {
  using rules::kBuffer;
  char buffer[kBuffer];
  // Room for a run's store and a character's form after it, so that one
  // test a run will do.
  char* const limit = buffer + kBuffer - kRoom;
  char* w = buffer;
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  int short_runs = 0;
  while (p < end) {
    if (w > limit) w = Flush(sink, buffer, w);
    const std::size_t verbatim = Prefix<Isa>(p, static_cast<std::size_t>(end - p));
    // A run is stored through the buffer in fixed-size moves, which may
    // reach past it (text and buffer permitting), and a long one written
    // from the text itself: a copy of variable length costs a call whose
    // branches mispredict as run lengths vary.
    if (verbatim <= kShortRun && end - p >= kShortRun) {
      rules::Store<kShortRun>(w, p);
      w += verbatim;
    } else if (const auto reach = static_cast<std::ptrdiff_t>(verbatim) + kRoom;
               verbatim <= kStoredRun && end - p >= reach) {
      if (buffer + kBuffer - w < reach) w = Flush(sink, buffer, w);
      for (std::size_t i = 0; i < verbatim; i += kShortRun) rules::Store<kShortRun>(w + i, p + i);
      w += verbatim;
    } else {
      w = Flush(sink, buffer, w);
      sink.write(sink.context, reinterpret_cast<const char*>(p), verbatim);
    }
    p += verbatim;
    if (p == end) break;
    // The character here is escaped.
    const rules::Position next = rules::Step(p, end, w);
    p = next.p;
    w = next.w;
    // Where escapes are dense (the kernel's last two runs were short), the
    // rules go on alone for a stretch, as the reference does, since asking
    // the kernel costs more than it saves.
    short_runs = verbatim < 8 ? short_runs + 1 : 0;
    if (short_runs >= 2) {
      const rules::Position dense = Dense(sink, buffer, limit, {p, w}, end);
      p = dense.p;
      w = dense.w;
    }
  }
  Flush(sink, buffer, w);
}

}  // namespace
}  // namespace render::verbatim

#endif  // KEZ_RENDER_ESCAPER_H_

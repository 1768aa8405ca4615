#ifndef KEZ_RENDER_ESCAPER_H_
#define KEZ_RENDER_ESCAPER_H_

// The escaper that each verbatim kernel file compiles around its kernel:
// it copies what the kernel vouches for and applies the rules to the
// character where the kernel stopped. Internal linkage throughout, as in
// render/verbatim_window.h.

#include <cstring>
#include <string_view>

#include "render/rules.h"
#include "render/verbatim.h"
#include "render/verbatim_window.h"

namespace render::verbatim {
namespace {

// A verbatim run this short is copied with one fixed-size store.
constexpr std::ptrdiff_t kShortRun = 32;
// How many characters go by the rules alone where escapes are dense.
constexpr int kDenseStretch = 32;

template <class Isa>
void Escape(const Sink& sink, std::string_view text) {
  using rules::kBuffer;
  char buffer[kBuffer];
  char* const buffer_end = buffer + kBuffer;
  char* w = buffer;
  const auto flush = [&] {
    sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
    w = buffer;
  };
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  int short_runs = 0;
  while (p < end) {
    const std::size_t verbatim = Prefix<Isa>(p, static_cast<std::size_t>(end - p));
    // Verbatim runs go through the buffer too, so that a short one costs a
    // store and a longer one a copy; a run longer than half the buffer is
    // written from the text itself.
    if (verbatim <= kShortRun && end - p >= kShortRun && buffer_end - w >= kShortRun) {
      rules::Store<kShortRun>(w, p);
      w += verbatim;
    } else if (verbatim > kBuffer / 2) {
      flush();
      sink.write(sink.context, reinterpret_cast<const char*>(p), verbatim);
    } else if (verbatim > 0) {
      if (buffer_end - w < static_cast<std::ptrdiff_t>(verbatim)) flush();
      std::memcpy(w, p, verbatim);
      w += verbatim;
    }
    p += verbatim;
    // The character here is escaped. Where escapes are dense (the kernel's
    // last two runs were short), a stretch goes by the rules alone, as the
    // reference does, since asking the kernel costs more than it saves;
    // elsewhere the kernel is asked again at the first byte it may take.
    short_runs = verbatim < 8 ? short_runs + 1 : 0;
    if (short_runs >= 2) {
      for (int k = 0; k < kDenseStretch && p < end; ++k) {
        if (buffer_end - w < static_cast<std::ptrdiff_t>(rules::kLongestForm)) flush();
        const rules::Position next = rules::Step(p, end, w);
        p = next.p;
        w = next.w;
      }
      continue;
    }
    for (bool copied = false; p < end && !copied;) {
      if (buffer_end - w < static_cast<std::ptrdiff_t>(rules::kLongestForm)) flush();
      const rules::Position next = rules::Step(p, end, w);
      copied = next.w - w == next.p - p;
      p = next.p;
      w = next.w;
    }
  }
  flush();
}

}  // namespace
}  // namespace render::verbatim

#endif  // KEZ_RENDER_ESCAPER_H_

// The scalar implementation: the rules alone, a character at a time. The
// reference every kernel is held to, and what a CPU without a kernel runs.

#include <string_view>

#include "render/kernels/kernels.h"
#include "render/rules.h"

namespace render::kernels::scalar {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return rules::VerbatimPrefix(p, p + n); }

void Escape(const Sink& sink, std::string_view text, std::size_t verbatim) {
  sink.write(sink.context, text.data(), verbatim);
  char buffer[rules::kBuffer];
  const char* const limit = buffer + rules::kBuffer - rules::kLongestForm;
  char* w = buffer;
  const auto* p = reinterpret_cast<const rules::Byte*>(text.data()) + verbatim;
  const auto* end = reinterpret_cast<const rules::Byte*>(text.data()) + text.size();
  while (p < end) {
    if (w > limit) {
      sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
      w = buffer;
    }
    const rules::Position next = rules::Step(p, end, w);
    p = next.p;
    w = next.w;
  }
  sink.write(sink.context, buffer, static_cast<std::size_t>(w - buffer));
}

}  // namespace render::kernels::scalar

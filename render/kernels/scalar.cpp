// The scalar implementation: the rules alone, a character at a time. The
// reference every kernel is held to, and what a CPU without a kernel runs.

#include <string_view>

#include "render/kernels/kernels.h"
#include "render/rules.h"

namespace render::kernels::scalar {

std::size_t Prefix(const unsigned char* p, std::size_t n) { return rules::VerbatimPrefix(p, p + n); }

char* Escape(std::string_view text, std::size_t verbatim, char* out) {
  if (verbatim != 0) rules::Copy(out, text.data(), verbatim);
  rules::Position at = {reinterpret_cast<const rules::Byte*>(text.data()) + verbatim,
                        out + verbatim};
  const auto* end = reinterpret_cast<const rules::Byte*>(text.data()) + text.size();
  while (at.p < end) at = rules::Step(at.p, end, at.w);
  return at.w;
}

}  // namespace render::kernels::scalar

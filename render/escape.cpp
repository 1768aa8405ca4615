#include "render/escape.h"

#include "render/rules.h"

namespace render::escape {

using rules::Byte;
using rules::kBuffer;
using rules::kLongestForm;
using rules::Position;
using rules::Step;

void AppendReference(std::string* out, std::string_view text) {
  out->reserve(out->size() + kMaxGrowth * text.size());
  char buffer[kBuffer];
  const char* const limit = buffer + kBuffer - kLongestForm;
  char* w = buffer;
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (w > limit) {
      out->append(buffer, static_cast<std::size_t>(w - buffer));
      w = buffer;
    }
    const Position next = Step(p, end, w);
    p = next.p;
    w = next.w;
  }
  out->append(buffer, static_cast<std::size_t>(w - buffer));
}

void Append(std::string* out, std::string_view text,
            const verbatim::Implementation& implementation) {
  if (implementation.escape == nullptr) return AppendReference(out, text);
  // Sized once, for the longest form the text can take.
  out->reserve(out->size() + kMaxGrowth * text.size());
  const verbatim::Sink sink = {out, [](void* context, const char* bytes, std::size_t n) {
                                 static_cast<std::string*>(context)->append(bytes, n);
                               }};
  implementation.escape(sink, text);
}

std::size_t VerbatimPrefix(std::string_view text) {
  const auto* p = reinterpret_cast<const Byte*>(text.data());
  return rules::VerbatimPrefix(p, p + text.size());
}

}  // namespace render::escape

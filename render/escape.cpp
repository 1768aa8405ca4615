#include "render/escape.h"

#include "render/rules.h"

namespace render {
namespace verbatim {

using rules::Byte;

std::size_t ScalarPrefix(const unsigned char* p, std::size_t n) {
  return rules::VerbatimPrefix(p, p + n);
}

void ScalarEscape(const Sink& sink, std::string_view text, std::size_t verbatim) {
  sink.write(sink.context, text.data(), verbatim);
  char buffer[rules::kBuffer];
  const char* const limit = buffer + rules::kBuffer - rules::kLongestForm;
  char* w = buffer;
  const auto* p = reinterpret_cast<const Byte*>(text.data()) + verbatim;
  const auto* end = reinterpret_cast<const Byte*>(text.data()) + text.size();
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

}  // namespace verbatim

namespace escape {
namespace {

verbatim::Sink SinkInto(std::string* out) {
  return {out, [](void* context, const char* bytes, std::size_t n) {
            static_cast<std::string*>(context)->append(bytes, n);
          }};
}

}  // namespace

void AppendReference(std::string* out, std::string_view text) {
  out->reserve(out->size() + kMaxGrowth * text.size());
  verbatim::ScalarEscape(SinkInto(out), text, 0);
}

std::size_t VerbatimPrefix(std::string_view text) {
  return verbatim::ScalarPrefix(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::size_t VerbatimPrefix(std::string_view text, const verbatim::Implementation& implementation) {
  return implementation.kernel(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const verbatim::Implementation& implementation) {
  // Sized once, for the longest form the text can take.
  out->reserve(out->size() + kMaxGrowth * text.size());
  implementation.escape(SinkInto(out), text, verbatim);
}

void Append(std::string* out, std::string_view text,
            const verbatim::Implementation& implementation) {
  Append(out, text, VerbatimPrefix(text, implementation), implementation);
}

}  // namespace escape
}  // namespace render

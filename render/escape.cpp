#include "render/escape.h"

namespace render::escape {
namespace {

kernels::Sink SinkInto(std::string* out) {
  return {out, [](void* context, const char* bytes, std::size_t n) {
            static_cast<std::string*>(context)->append(bytes, n);
          }};
}

}  // namespace

void AppendReference(std::string* out, std::string_view text) {
  out->reserve(out->size() + kMaxGrowth * text.size());
  kernels::scalar::Escape(SinkInto(out), text, 0);
}

std::size_t VerbatimPrefix(std::string_view text) {
  return kernels::scalar::Prefix(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation) {
  return implementation.kernel(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation) {
  // Sized once, for the longest form the text can take.
  out->reserve(out->size() + kMaxGrowth * text.size());
  implementation.escape(SinkInto(out), text, verbatim);
}

void Append(std::string* out, std::string_view text,
            const kernels::Implementation& implementation) {
  Append(out, text, VerbatimPrefix(text, implementation), implementation);
}

}  // namespace render::escape

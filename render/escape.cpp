#include "render/escape.h"

namespace render::escape {

std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation) {
  return implementation.kernel(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

char* Write(char* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation) {
  return implementation.escape(text, verbatim, out);
}

void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation) {
  if (verbatim == text.size()) {
    out->append(text);
    return;
  }
  const std::size_t start = out->size();
  out->resize(start + kernels::EscapedRoom(text.size()));
  char* const room = out->data() + start;
  const char* const end = Write(room, text, verbatim, implementation);
  out->resize(start + static_cast<std::size_t>(end - room));
}

}  // namespace render::escape

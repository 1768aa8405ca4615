/*
 * Finds the verbatim prefix and the escaped form of a text, by the scalar kernel or by the
 * implementation passed in. The appending functions share one path: escape into a temporary
 * buffer, then append the bytes written.
 */
#include "render/escape.h"

#include <memory>

namespace render::escape {
namespace {

// Appends what `escape` writes of `text` at room of its own: a std::string
// has no room that may be written before it is filled.
template <class Escape>
void AppendThrough(std::string* out, std::string_view text, Escape escape) {
  // Plain new leaves the bytes unset, where make_unique would zero them all first.
  const std::unique_ptr<char[]> room(new char[kernels::EscapedRoom(text.size())]);
  // The inner call fills the room before append reads it, and returns how many bytes to take.
  out->append(room.get(), escape(room.get()));
}

}  // namespace

void AppendReference(std::string* out, std::string_view text) {
  AppendThrough(out, text, [&](char* room) {
    return static_cast<std::size_t>(kernels::scalar::Escape(text, 0, room) - room);
  });
}

std::size_t VerbatimPrefix(std::string_view text) {
  return kernels::scalar::Prefix(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation) {
  return implementation.kernel(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

char* Write(char* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation) {
  return implementation.escape(text, verbatim, out);
}

void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation) {
  AppendThrough(out, text, [&](char* room) {
    return static_cast<std::size_t>(Write(room, text, verbatim, implementation) - room);
  });
}

void Append(std::string* out, std::string_view text,
            const kernels::Implementation& implementation) {
  // The prefix has to be that of this same text, since Write passes it on unchecked.
  Append(out, text, VerbatimPrefix(text, implementation), implementation);
}

}  // namespace render::escape

#ifndef KEZ_RENDER_TESTING_H_
#define KEZ_RENDER_TESTING_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "args/args.h"
#include "render/escape.h"
#include "render/kernels/kernels.h"
#include "render/render.h"

// What tests, fuzz targets and benchmarks ask of the forms beside what kez
// itself prints through: each form as a string of its own, the plain form
// of a list in one string, and the escaped contents by the rules alone
// and by a chosen implementation. kez includes none of it.

namespace render {

// The plain form of `list` in one string.
inline void AppendPlain(std::string* out, args::Tail list) {
  Pieces pieces;
  AppendPlainPieces(&pieces, list);
  for (std::string_view piece : pieces) out->append(piece);
}

// The value-returning forms of the Append functions.
template <class T>
std::string FormatPlain(const T& value) {
  std::string out;
  AppendPlain(&out, value);
  return out;
}

template <class T>
std::string FormatLiteral(const T& value) {
  std::string out;
  AppendLiteral(&out, value);
  return out;
}

namespace escape {

// The length of the verbatim prefix of `text` by the rules alone: what a
// kernel must answer.
inline std::size_t VerbatimPrefix(std::string_view text) {
  return kernels::scalar::Prefix(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// Appends the escaped `text` by the rules, in their order, a character at a
// time, the whole text at once: the reference.
inline void AppendReference(std::string* out, std::string_view text) {
  std::string room(kernels::EscapedRoom(text.size()), '\0');
  room.resize(
      static_cast<std::size_t>(kernels::scalar::Escape(text, 0, room.data()) - room.data()));
  out->append(room);
}

// Appends the escaped `text` through `implementation`, its kernel asked
// for the verbatim prefix first.
inline void Append(std::string* out, std::string_view text,
                   const kernels::Implementation& implementation) {
  Append(out, text, VerbatimPrefix(text, implementation), implementation);
}

}  // namespace escape
}  // namespace render

#endif  // KEZ_RENDER_TESTING_H_

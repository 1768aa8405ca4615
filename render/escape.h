#ifndef KEZ_RENDER_ESCAPE_H_
#define KEZ_RENDER_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "render/kernels/kernels.h"

// The escaped contents of a literal string, without its quotes, by an
// implementation of render/kernels/kernels.h.

namespace render::escape {

// The length of the verbatim prefix of `text` by `implementation`'s kernel.
std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation);

// Writes the escaped `text`, whose first `verbatim` bytes are its verbatim
// prefix, at `out`, which has kernels::EscapedRoom(text.size()) bytes,
// through `implementation`; returns the end of what it wrote.
char* Write(char* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

// Appends the same to `out`, escaped in place, kPiece bytes of the text
// at most at a time: each piece in room at the end of `out` for its
// longest form, which is then cut to what was written. The pieces end
// between characters, so each escapes as it does in the whole text.
void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

// How much of a text Append escapes at a time at most: the room for the
// longest form stays a small, fixed part beside the text.
inline constexpr std::size_t kPiece = 64 << 10;

}  // namespace render::escape

#endif  // KEZ_RENDER_ESCAPE_H_

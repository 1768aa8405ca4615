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

// Appends the same to `out`: escaped in place, in room at its end for the
// longest form, which is then cut to what was written.
void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

}  // namespace render::escape

#endif  // KEZ_RENDER_ESCAPE_H_

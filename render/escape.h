#ifndef KEZ_RENDER_ESCAPE_H_
#define KEZ_RENDER_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "render/kernels/kernels.h"

// The escaped contents of a literal string, without its quotes: by the
// rules alone, and by an implementation of render/kernels/kernels.h.

namespace render::escape {

// Appends the escaped `text` by the rules, in their order, a character at a
// time: the reference.
void AppendReference(std::string* out, std::string_view text);

// The length of the verbatim prefix of `text` by the rules alone: what a
// kernel must answer.
std::size_t VerbatimPrefix(std::string_view text);

// The length of the verbatim prefix of `text` by `implementation`'s kernel.
std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation);

// Writes the escaped `text`, whose first `verbatim` bytes are its verbatim
// prefix, at `out`, which has kernels::EscapedRoom(text.size()) bytes,
// through `implementation`; returns the end of what it wrote.
char* Write(char* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

// Appends the same to `out`, by way of room of its own.
void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

// The same, with the prefix found by `implementation` first.
void Append(std::string* out, std::string_view text, const kernels::Implementation& implementation);

}  // namespace render::escape

#endif  // KEZ_RENDER_ESCAPE_H_

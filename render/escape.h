#ifndef KEZ_RENDER_ESCAPE_H_
#define KEZ_RENDER_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "render/kernels/kernels.h"

// The escaped contents of a literal string, without its quotes: by the
// rules alone, and by an implementation of render/kernels/kernels.h.

namespace render::escape {

// The literal form is at most this many times as long as the text: a byte
// becomes at most four ("\xff"), a character of two to four bytes at most
// ten ("\U0001fffe").
inline constexpr std::size_t kMaxGrowth = 4;

// Appends the escaped `text` by the rules, in their order, a character at a
// time: the reference.
void AppendReference(std::string* out, std::string_view text);

// The length of the verbatim prefix of `text` by the rules alone: what a
// kernel must answer.
std::size_t VerbatimPrefix(std::string_view text);

// The length of the verbatim prefix of `text` by `implementation`'s kernel.
std::size_t VerbatimPrefix(std::string_view text, const kernels::Implementation& implementation);

// Appends the escaped `text`, whose first `verbatim` bytes are its verbatim
// prefix, through `implementation`.
void Append(std::string* out, std::string_view text, std::size_t verbatim,
            const kernels::Implementation& implementation);

// The same, with the prefix found by `implementation` first.
void Append(std::string* out, std::string_view text,
            const kernels::Implementation& implementation);

}  // namespace render::escape

#endif  // KEZ_RENDER_ESCAPE_H_

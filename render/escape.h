#ifndef KEZ_RENDER_ESCAPE_H_
#define KEZ_RENDER_ESCAPE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "render/verbatim.h"

// The escaped contents of a literal string, without its quotes: the rules
// of the literal form, and the same output with a verbatim kernel's help.

namespace render::escape {

// The literal form is at most this many times as long as the text: a byte
// becomes at most four ("\xff"), a character of two to four bytes at most
// ten ("\U0001fffe").
inline constexpr std::size_t kMaxGrowth = 4;

// Appends the escaped `text` by the rules, in their order, a character at a
// time: the reference, and the whole implementation where no kernel fits.
void AppendReference(std::string* out, std::string_view text);

// Appends the same bytes through `implementation`'s escaper, which copies
// in bulk what its kernel vouches for; "scalar" means AppendReference.
void Append(std::string* out, std::string_view text,
            const verbatim::Implementation& implementation);

// The length of the verbatim prefix of `text` by the rules alone: what a
// kernel must answer.
std::size_t VerbatimPrefix(std::string_view text);

}  // namespace render::escape

#endif  // KEZ_RENDER_ESCAPE_H_

#include "render/escape.h"

#include <algorithm>

#include "render/rules.h"

namespace render::escape {
namespace {

// Where the piece of `text` from its start ends: all of it if short
// enough, else before the last byte up to kPiece that is not a
// continuation byte, within three of it; or, after four continuation
// bytes in a row, at kPiece, past the most that any lead asks for. Either
// way no character that the rules decide is cut, so each piece escapes as
// it would in the whole text.
std::size_t PieceEnd(std::string_view text) {
  if (text.size() <= kPiece) return text.size();
  for (std::size_t end = kPiece; end + 3 >= kPiece; --end) {
    if (!rules::IsContinuation(static_cast<unsigned char>(text[end]))) return end;
  }
  return kPiece;
}

}  // namespace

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
  // Every byte of a text is at least one of its escaped form: room for
  // that and a piece's longest form spares a long text growing its string
  // a piece at a time.
  if (text.size() > kPiece) out->reserve(out->size() + text.size() + kernels::EscapedRoom(kPiece));
  if (verbatim >= kPiece) {  // a long verbatim prefix goes as it is
    out->append(text.substr(0, verbatim));
    text.remove_prefix(verbatim);
    verbatim = 0;
  }
  for (bool first = true; !text.empty(); first = false) {
    const std::string_view piece = text.substr(0, PieceEnd(text));
    const std::size_t known =
        first ? std::min(verbatim, piece.size()) : VerbatimPrefix(piece, implementation);
    const std::size_t start = out->size();
    out->resize(start + kernels::EscapedRoom(piece.size()));
    char* const room = out->data() + start;
    const char* const end = Write(room, piece, known, implementation);
    out->resize(start + static_cast<std::size_t>(end - room));
    text.remove_prefix(piece.size());
  }
}

}  // namespace render::escape

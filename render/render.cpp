#include "render/render.h"

#include "render/escape.h"
#include "render/verbatim.h"

namespace render {
namespace {

void AppendEscaped(std::string* out, std::string_view text) {
  escape::Append(out, text, verbatim::Chosen());
}

bool NeedsEscape(std::string_view text) {
  const verbatim::Kernel kernel = verbatim::Chosen().kernel;
  const std::size_t verbatim =
      kernel != nullptr ? kernel(reinterpret_cast<const unsigned char*>(text.data()), text.size())
                        : escape::VerbatimPrefix(text);
  return verbatim != text.size();
}

void AppendAll(std::string* out, const Pieces& pieces) {
  for (std::string_view piece : pieces) out->append(piece);
}

}  // namespace

void AppendPlain(std::string* out, std::string_view text) { out->append(text); }

void AppendPlain(std::string* out, args::Tail list) {
  Pieces pieces;
  AppendPlainPieces(&pieces, list);
  AppendAll(out, pieces);
}

void AppendPlainPieces(Pieces* pieces, args::Tail list) {
  pieces->push_back("[");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) pieces->push_back(" ");
    pieces->push_back(list[i]);
  }
  pieces->push_back("]");
}

void AppendLiteral(std::string* out, std::string_view text) {
  out->push_back('"');
  AppendEscaped(out, text);
  out->push_back('"');
}

void AppendLiteral(std::string* out, args::Tail list) {
  Pieces pieces;
  std::deque<std::string> scratch;
  AppendLiteralPieces(&pieces, list, &scratch);
  AppendAll(out, pieces);
}

void AppendLiteralPieces(Pieces* pieces, args::Tail list, std::deque<std::string>* scratch) {
  if (list.empty()) {
    pieces->push_back("[]string{}");
    return;
  }
  // The elements' quotes go with the separators, so each element is one piece.
  pieces->push_back("[]string{\"");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) pieces->push_back("\", \"");
    if (NeedsEscape(list[i])) {
      AppendEscaped(&scratch->emplace_back(), list[i]);
      pieces->push_back(scratch->back());
    } else {
      pieces->push_back(list[i]);
    }
  }
  pieces->push_back("\"}");
}

Pieces LiteralLine(std::string_view prefix, args::Tail list, std::deque<std::string>* scratch) {
  Pieces pieces = {prefix};
  AppendLiteralPieces(&pieces, list, scratch);
  pieces.push_back("\n");
  return pieces;
}

}  // namespace render

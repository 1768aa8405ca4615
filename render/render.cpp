#include "render/render.h"

#include "render/escape.h"
#include "render/kernels/kernels.h"

namespace render {
namespace {

// How many bytes of `text` from its start the literal form copies as they
// are, by the kernel this CPU runs.
std::size_t VerbatimPrefix(std::string_view text) {
  return escape::VerbatimPrefix(text, kernels::Chosen());
}

}  // namespace

void AppendPlain(std::string* out, std::string_view text) { out->append(text); }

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
  escape::Append(out, text, VerbatimPrefix(text), kernels::Chosen());
  out->push_back('"');
}

void AppendLiteral(std::string* out, args::Tail list) {
  out->append("[]string{");
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out->append(", ");
    AppendLiteral(out, list[i]);
  }
  out->push_back('}');
}

LiteralLine::LiteralLine(std::string_view prefix, args::Tail list) {
  if (list.empty()) {
    pieces_ = {prefix, "[]string{}", "\n"};
    return;
  }
  // Where each element's verbatim prefix ends, and room for every element
  // that needs escaping at its longest, into which each is escaped in place.
  std::vector<std::size_t> verbatim(list.size());
  std::size_t room = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    verbatim[i] = VerbatimPrefix(list[i]);
    if (verbatim[i] != list[i].size()) room += kernels::EscapedRoom(list[i].size());
  }
  if (room != 0) escaped_.reset(new char[room]);
  char* w = escaped_.get();
  // The elements' quotes go with the separators, so each element is one piece.
  pieces_ = {prefix, "[]string{\""};
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) pieces_.push_back("\", \"");
    if (verbatim[i] == list[i].size()) {
      pieces_.push_back(list[i]);
      continue;
    }
    char* const end = escape::Write(w, list[i], verbatim[i], kernels::Chosen());
    pieces_.push_back(std::string_view(w, static_cast<std::size_t>(end - w)));
    w = end;
  }
  pieces_.insert(pieces_.end(), {"\"}", "\n"});
}

}  // namespace render

#include "sort/sort.h"

#include <deque>
#include <string>

#include "output/output.h"

namespace sort {

void Sort(render::Strings args) {
  // "args: %#v\n", written from the arguments in place.
  render::Pieces pieces = {"args: "};
  std::deque<std::string> scratch;
  render::AppendLiteralPieces(&pieces, args, &scratch);
  pieces.push_back("\n");
  output::PrintParts(pieces);
}

}  // namespace sort

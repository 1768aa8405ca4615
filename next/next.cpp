#include "next/next.h"

#include "output/output.h"

namespace next {

void Next(render::Strings args) {
  output::Print("next\n");
  render::Pieces pieces;
  render::AppendPlainPieces(&pieces, args);
  pieces.push_back("\n");
  output::PrintParts(pieces);
}

}  // namespace next

#include "next/next.h"

#include "output/output.h"
#include "render/render.h"

namespace next {

void Next(args::Tail args) {
  // Both lines in one write, the list viewed in place.
  render::Pieces pieces = {"next\n"};
  render::AppendPlainPieces(&pieces, args);
  pieces.push_back("\n");
  output::PrintParts(pieces);
}

}  // namespace next

#include "sort/sort.h"

#include "output/output.h"
#include "render/render.h"

namespace sort {

void Sort(args::Tail args) {
  // Written from the arguments in place: no copy of a long list.
  const render::LiteralLine line("args: ", args);
  output::PrintParts(line.pieces());
}

}  // namespace sort

#include "sort/sort.h"

#include <deque>
#include <string>

#include "output/output.h"
#include "render/render.h"

namespace sort {

void Sort(args::Tail args) {
  // Written from the arguments in place: no copy of a long list.
  std::deque<std::string> scratch;
  output::PrintParts(render::LiteralLine("args: ", args, &scratch));
}

}  // namespace sort

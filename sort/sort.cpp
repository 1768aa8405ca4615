#include "sort/sort.h"

#include <string>

#include "output/output.h"

namespace sort {

void Sort(render::Strings args) {
  std::string line = "args: ";
  render::AppendLiteral(&line, args);
  line.push_back('\n');
  output::Print(line);
}

}  // namespace sort

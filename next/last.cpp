#include "next/last.h"

#include <string_view>
#include <vector>

#include "launch/launch.h"
#include "output/output.h"

namespace next {

void Last() {
  const launch::Result ls = launch::Run("ls");
  if (!ls.error.empty()) output::Print(ls.error);

  // "ls\n%s\n", written from the gathered chunks in place.
  std::vector<std::string_view> pieces = {"ls\n"};
  for (std::string_view chunk : ls.output.Pieces()) pieces.push_back(chunk);
  pieces.push_back("\n");
  output::PrintParts(pieces);
}

}  // namespace next

#include "next/last.h"

#include <string>
#include <string_view>
#include <vector>

#include "launch/launch.h"
#include "output/output.h"

namespace next {

void Last() {
  const launch::Result run = launch::Run("ls");
  const launch::Output& ls = run.output;  // what ls wrote, also after a failure
  const std::string& err = run.error;     // empty on success
  if (!err.empty()) output::Print(err);

  // "ls\n%s\n", written from the gathered chunks in place.
  std::vector<std::string_view> pieces = {"ls\n"};
  ls.AppendPieces(&pieces);
  pieces.push_back("\n");
  output::PrintParts(pieces);
}

}  // namespace next

#include "next/last.h"

#include <string>

#include "launch/launch.h"
#include "output/output.h"

namespace next {

void Last() {
  const launch::Result run = launch::Run("ls");
  const launch::Output& ls = run.output;  // what ls wrote, also after a failure
  const std::string& err = run.error;     // empty on success
  if (!err.empty()) output::Print(err);

  // "ls\n%s\n", written from the gathered chunks in place: nothing is
  // allocated, so what was read is printed even where memory ran out.
  output::PrintFramed("ls\n", ls.Pieces(), "\n");
}

}  // namespace next

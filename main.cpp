#include <cstdlib>
#include <new>

#include "kez.h"

int main(int argc, char** argv) {
  // Memory running out ends kez as a failed write does: status 1 and nothing
  // on standard error, never an abort. Output is unbuffered, so nothing
  // printed before is lost. (The launcher gathers with malloc, which reports
  // running out to it instead.)
  std::set_new_handler([] { std::_Exit(1); });
  return kez::Dispatch(argc, argv);
}

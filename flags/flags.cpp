/*
 * Decides by a leading dash whether an option lacks its value, and words the complaint.
 */
#include "flags/flags.h"

#include <array>

#include "output/output.h"

namespace flags {

bool HasDashPrefix(std::string_view s) { return !s.empty() && s.front() == '-'; }

bool MissingValueArg(args::Tail args, std::size_t i) {
  // The size test comes first, so args[i + 1] is read only when it exists.
  return i + 1 >= args.size() || HasDashPrefix(args[i + 1]);
}

void HelpMissingVal(std::string_view flag) {
  output::PrintParts(std::array<std::string_view, 2>{flag, " needs a value assignment\n"});
}

}  // namespace flags

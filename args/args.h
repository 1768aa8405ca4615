#ifndef KEZ_ARGS_ARGS_H_
#define KEZ_ARGS_ARGS_H_

#include <span>
#include <string_view>

namespace args {

// The argument tail: every word after the subcommand word, in order, as
// views of the bytes the system delivered, never changed. It may be empty.
using Tail = std::span<const std::string_view>;

}  // namespace args

#endif  // KEZ_ARGS_ARGS_H_

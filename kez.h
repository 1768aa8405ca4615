#ifndef KEZ_KEZ_H_
#define KEZ_KEZ_H_

#include <string>
#include <string_view>

#include "args/args.h"

namespace kez {

// A subcommand word, as it stands on the command line.
using Subcommand = std::string_view;

// The four subcommands, in the order of the usage line.
inline constexpr Subcommand kTag = "tag";
inline constexpr Subcommand kNext = "next";
inline constexpr Subcommand kLast = "last";
inline constexpr Subcommand kSort = "sort";

// The handler of a subcommand: takes the argument tail, prints its results
// and returns nothing.
using Handler = void (*)(args::Tail args);

// One row of the subcommand table.
struct Command {
  Subcommand word;  // matched byte for byte, case-sensitive
  Handler run;      // called with every word after `word`
};

// The usage line, "kez [tag | next | last | sort]", built once at start-up
// from the four subcommands.
extern const std::string help;

// Returns the row whose word equals `word` exactly, or nullptr.
const Command* FindCommand(std::string_view word);

// Runs one command line: argv[1] picks the subcommand and argv[2..] is its
// argument tail; argv[0] is never used. Returns the exit status: 1 after
// printing the usage line (no or an unknown subcommand) or when a write to
// standard output failed, else 0.
int Dispatch(int argc, const char* const* argv);

}  // namespace kez

#endif  // KEZ_KEZ_H_

#ifndef KEZ_FLAGS_FLAGS_H_
#define KEZ_FLAGS_FLAGS_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "args/args.h"
#include "render/render.h"

// Records that describe a subcommand's arguments, and the tests and message
// a parser uses around options that take a value. Field names are those the
// literal form prints.

namespace flags {

// A positional argument.
struct Arg {
  std::string Val;   // the value from the command line; empty until set
  std::string Help;  // a one-line description

  static std::string TypeName() { return "flags.Arg"; }
  auto Fields() const { return std::tuple{render::Field{"Val", Val}, render::Field{"Help", Help}}; }
};

// The name of an option's value type in its record's type name:
// TypeNameOf<T>::value is "string" or "bool".
template <class T>
struct TypeNameOf;
template <>
struct TypeNameOf<std::string> {
  static constexpr std::string_view value = "string";
};
template <>
struct TypeNameOf<bool> {
  static constexpr std::string_view value = "bool";
};

// A named option whose value is of type T (std::string or bool).
template <class T>
struct Flag {
  std::string Long;   // "--" and a word, such as "--date"
  std::string Short;  // "-" and a letter, such as "-d"
  T Val{};            // T's zero value ("" or false) until set
  std::string Help;   // a one-line description

  // "flags.Flag[string]" or "flags.Flag[bool]".
  static std::string TypeName() { return "flags.Flag[" + std::string(TypeNameOf<T>::value) + "]"; }
  auto Fields() const {
    return std::tuple{render::Field{"Long", Long}, render::Field{"Short", Short},
                      render::Field{"Val", Val}, render::Field{"Help", Help}};
  }
};

// Returns true iff `s` is non-empty and its first byte is '-': "-" and
// "--date" are true, "" and "x-" false.
bool HasDashPrefix(std::string_view s);

// Asked about the option at args[i] that needs a value: returns true iff no
// argument follows it or the next one has a dash prefix, so "-5" is never a
// value but "" is. An `i` past the end has no following argument: true.
bool MissingValueArg(args::Tail args, std::size_t i);

// Prints "<flag> needs a value assignment\n", `flag` as the user typed it.
void HelpMissingVal(std::string_view flag);

}  // namespace flags

#endif  // KEZ_FLAGS_FLAGS_H_

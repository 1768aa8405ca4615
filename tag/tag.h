#ifndef KEZ_TAG_TAG_H_
#define KEZ_TAG_TAG_H_

#include <string>
#include <tuple>

#include "args/args.h"
#include "flags/flags.h"
#include "render/render.h"

namespace tag {

// The options of "tag". Lower-case: the record is the module's own, and the
// literal form prints these names.
struct options {
  flags::Arg query;               // the tag query: the first argument, if no dash
  flags::Flag<std::string> date;  // "--date"/"-d" and the following argument
  flags::Flag<bool> invert;       // "--invert"/"-i"

  static std::string TypeName() { return "tag.options"; }
  auto Fields() const {
    return std::tuple{render::Field{"query", query}, render::Field{"date", date},
                      render::Field{"invert", invert}};
  }
};

// The defaults: an empty query ("tag query"), an empty date ("--date", "-d",
// "date range") and invert false ("--invert", "-i", "invert match").
options InitOpts();

// Fills InitOpts() from `args`. The query is the first argument when it has
// no dash prefix, and no later word. Every position is then compared whole
// against the names held in the record, invert names first: an invert name
// sets invert; a date name takes the next argument as the date (a later one
// replaces an earlier one), or, with no value (see flags::MissingValueArg),
// prints the missing-value message and keeps the date. A date's value is
// itself visited next, and matches nothing as it has no dash. Anything else,
// "--", "--date=x" and "-di" included, is passed over silently.
options ParseArgs(args::Tail args);

// Handler of "tag": prints "args: " with the literal form of `args`, then
// any missing-value messages, then "opts: " with the literal form of
// ParseArgs(args).
void Tag(args::Tail args);

}  // namespace tag

#endif  // KEZ_TAG_TAG_H_

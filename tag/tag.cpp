/*
 * Prints the arguments, then the options parsed from them, each in literal form. The arguments go
 * first because parsing itself may print, so a missing-value message lands between the two lines.
 */
#include "tag/tag.h"

#include <cstddef>
#include <string_view>

#include "output/output.h"

namespace tag {

options InitOpts() {
  return {
      .query = {.Val = "", .Help = "tag query"},
      .date = {.Long = "--date", .Short = "-d", .Val = "", .Help = "date range"},
      .invert = {.Long = "--invert", .Short = "-i", .Val = false, .Help = "invert match"},
  };
}

options ParseArgs(args::Tail args) {
  options opts = InitOpts();
  if (args.empty()) return opts;
  // Needs the early return above, as an empty list has no args[0].
  if (!flags::HasDashPrefix(args[0])) opts.query.Val = args[0];

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == opts.invert.Long || arg == opts.invert.Short) {
      opts.invert.Val = true;
    } else if (arg == opts.date.Long || arg == opts.date.Short) {
      if (flags::MissingValueArg(args, i)) {
        flags::HelpMissingVal(arg);
        // Leaves before args[i + 1] is read, which is out of range when the name comes last.
        continue;
      }
      opts.date.Val = args[i + 1];
    }
  }
  return opts;
}

void Tag(args::Tail args) {
  const render::LiteralLine args_line("args: ", args);
  output::PrintParts(args_line.pieces());

  const options opts = ParseArgs(args);
  std::string line = "opts: ";
  render::AppendLiteral(&line, opts);
  line.push_back('\n');
  output::Print(line);
}

}  // namespace tag

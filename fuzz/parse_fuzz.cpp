// The tag parser on argument lists cut from the input at NUL bytes: its
// record and its messages must agree with the parser's rules, computed here
// by a second, plainer reading of the same words.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/stdout_file.h"
#include "fuzz/words.h"
#include "render/render.h"
#include "render/testing.h"
#include "tag/tag.h"

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

bool IsDate(std::string_view word) { return word == "--date" || word == "-d"; }
bool IsInvert(std::string_view word) { return word == "--invert" || word == "-i"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static StdoutFile out;
  const std::vector<std::string_view> args = Words(data, size);

  // The query comes only from a first argument without a dash; the date is
  // the word after the last date option that had one; invert is set exactly
  // when an invert name occurs; each date option without a value has its
  // message, in order.
  tag::options expected = tag::InitOpts();
  std::string messages;
  if (!args.empty() && !(args[0].size() > 0 && args[0][0] == '-')) expected.query.Val = args[0];
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsInvert(args[i])) expected.invert.Val = true;
    if (!IsDate(args[i])) continue;
    if (i + 1 < args.size() && !args[i + 1].starts_with('-')) {
      expected.date.Val = args[i + 1];
    } else {
      messages += std::string(args[i]) + " needs a value assignment\n";
    }
  }

  out.Clear();
  const tag::options opts = tag::ParseArgs(args);
  Require(out.Read() == messages);
  Require(render::FormatLiteral(opts) == render::FormatLiteral(expected));
  return 0;
}

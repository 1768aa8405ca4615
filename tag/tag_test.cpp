/*
 * Checks the defaults and the parser of the tag options. The defaults are compared as one literal
 * string, the parser through a table of argument lists. Each row is parsed with standard output
 * captured, because missing-value messages are printed and not returned; then the three values,
 * the messages and the literal form of the whole record are compared.
 */
#include "tag/tag.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "render/testing.h"
#include "tests/capture.h"

namespace {

using Args = std::vector<std::string_view>;

TEST(InitOpts, Defaults) {
  const tag::options opts = tag::InitOpts();
  EXPECT_EQ(render::FormatLiteral(opts),
            "tag.options{query:flags.Arg{Val:\"\", Help:\"tag query\"}, "
            "date:flags.Flag[string]{Long:\"--date\", Short:\"-d\", Val:\"\", "
            "Help:\"date range\"}, invert:flags.Flag[bool]{Long:\"--invert\", "
            "Short:\"-i\", Val:false, Help:\"invert match\"}}");
}

// The messages column holds everything the parse prints, in order. For {"q", "-d", "-d", "v"} the
// first "-d" is followed by a word with a dash, so it prints one message; the second is then
// visited in its turn and takes "v".
TEST(ParseArgs, Table) {
  struct Case {
    Args args;
    std::string query;
    std::string date;
    bool invert;
    std::string messages;
  } const cases[] = {
      {{}, "", "", false, ""},
      {{"work", "-d", "2024", "-i"}, "work", "2024", true, ""},
      {{"work", "--date", "2024", "--invert"}, "work", "2024", true, ""},
      {{"-d"}, "", "", false, "-d needs a value assignment\n"},
      {{"--date"}, "", "", false, "--date needs a value assignment\n"},
      {{"-d", "-i"}, "", "", true, "-d needs a value assignment\n"},
      {{"-d", "-5"}, "", "", false, "-d needs a value assignment\n"},
      {{"--date", "a", "-d", "b"}, "", "b", false, ""},  // the later value wins
      {{"-d", "a", "-d"}, "", "a", false, "-d needs a value assignment\n"},
      {{"-d", ""}, "", "", false, ""},     // an empty value is a value
      {{"-i", "work"}, "", "", true, ""},  // only the first word is the query
      {{"q", "r"}, "q", "", false, ""},
      {{"--invert", "--invert"}, "", "", true, ""},
      // A value's position is visited next; without a dash it matches
      // nothing, so the walk goes on to "-i".
      {{"-d", "x", "-i"}, "", "x", true, ""},
      {{"-d", "work"}, "", "work", false, ""},
      {{"q", "-d", "-d", "v"}, "q", "v", false, "-d needs a value assignment\n"},
      // Passed over without a message.
      {{"--", "--date=2024", "-di", "-x", "--DATE", "-D", "-I"}, "", "", false, ""},
      {{"-", "q"}, "", "", false, ""},
      {{"", "-d", "\xff"}, "", "\xff", false, ""},
  };
  for (const Case& c : cases) {
    tag::options opts;
    // Only the parse runs inside the capture: the expectations stay outside, so that their failure
    // reports do not land in the captured text.
    const std::string messages = capture::Stdout([&] { opts = tag::ParseArgs(c.args); });
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(opts.query.Val, c.query) << label;
    EXPECT_EQ(opts.date.Val, c.date) << label;
    EXPECT_EQ(opts.invert.Val, c.invert) << label;
    EXPECT_EQ(messages, c.messages) << label;
    // The names and texts are never touched.
    tag::options expected = tag::InitOpts();
    // Only the three values come from the row, so a parse that changed a Long, Short or Help text
    // fails here even when the values match.
    expected.query.Val = c.query;
    expected.date.Val = c.date;
    expected.invert.Val = c.invert;
    EXPECT_EQ(render::FormatLiteral(opts), render::FormatLiteral(expected)) << label;
  }
}

}  // namespace

/*
 * Pins down the dash test, the missing-value test with its message, and the literal form of the
 * option records. The message is checked by capturing standard output; the records are compared as
 * whole strings, so renaming or reordering an entry in Fields() fails here.
 */
#include "flags/flags.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "render/testing.h"
#include "tests/capture.h"

namespace {

using Args = std::vector<std::string_view>;

TEST(HasDashPrefix, FirstByteOnly) {
  EXPECT_FALSE(flags::HasDashPrefix(""));
  EXPECT_TRUE(flags::HasDashPrefix("-"));
  EXPECT_TRUE(flags::HasDashPrefix("--date"));
  EXPECT_FALSE(flags::HasDashPrefix("x-"));
  // Leading blanks are not skipped: byte 0 is a space, so the dash at byte 1 does not count.
  EXPECT_FALSE(flags::HasDashPrefix(" -"));
  EXPECT_FALSE(flags::HasDashPrefix("\xe2\x80\x93x"));  // an en dash is no hyphen
}

TEST(MissingValueArg, FollowingArgument) {
  struct Case {
    // Views of string literals, which outlive the table.
    Args args;
    std::size_t i;
    bool missing;
  } const cases[] = {
      {{"-d"}, 0, true},        // nothing follows
      {{"-d", ""}, 0, false},   // an empty argument is a value
      {{"-d", "-5"}, 0, true},  // a negative number is not
      {{"-d", "-"}, 0, true},  {{"-d", "2024"}, 0, false}, {{"x", "-d", "2024"}, 1, false},
      {{"x", "-d"}, 1, true},  {{"-d"}, 1, true},  // past the end: nothing follows
  };
  for (const Case& c : cases) {
    // A mismatch does not stop the loop, so the words and index printed here tell which row
    // failed.
    EXPECT_EQ(flags::MissingValueArg(c.args, c.i), c.missing)
        << ::testing::PrintToString(c.args) << " at " << c.i;
  }
}

TEST(HelpMissingVal, PrintsTheOptionAsTyped) {
  EXPECT_EQ(capture::Stdout([] { flags::HelpMissingVal("--date"); }),
            "--date needs a value assignment\n");
  EXPECT_EQ(capture::Stdout([] { flags::HelpMissingVal("-d"); }), "-d needs a value assignment\n");
}

TEST(Records, LiteralForms) {
  EXPECT_EQ(render::FormatLiteral(flags::Arg{"a", "b"}), "flags.Arg{Val:\"a\", Help:\"b\"}");
  // The newline in Val is one byte, but must print as a backslash and an n.
  EXPECT_EQ(render::FormatLiteral(flags::Flag<std::string>{"--x", "-x", "v\n", "h"}),
            "flags.Flag[string]{Long:\"--x\", Short:\"-x\", Val:\"v\\n\", Help:\"h\"}");
  EXPECT_EQ(render::FormatLiteral(flags::Flag<bool>{"--y", "-y", true, ""}),
            "flags.Flag[bool]{Long:\"--y\", Short:\"-y\", Val:true, Help:\"\"}");
  // Empty braces still give Val a definite false, through its own `{}` initialiser.
  EXPECT_EQ(render::FormatLiteral(flags::Flag<bool>{}),
            "flags.Flag[bool]{Long:\"\", Short:\"\", Val:false, Help:\"\"}");
}

}  // namespace

// End-to-end: the built kez, raw argument vectors in, exact bytes out.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using harness::RunKez;

struct Case {
  std::vector<std::string> args;
  std::string out;
  int exit_code;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const harness::Result result = RunKez(c.args);
    std::string label = "kez";
    for (const std::string& arg : c.args) label += " [" + arg + "]";
    EXPECT_EQ(result.out, c.out) << label;
    EXPECT_EQ(result.err, "") << label;
    EXPECT_EQ(result.exit_code, c.exit_code) << label;
  }
}

const std::string kUsage = "kez [tag | next | last | sort]\n";

TEST(Dispatch, UsageForMissingOrUnknownWord) {
  ExpectCases({
      {{}, kUsage, 1},
      {{""}, kUsage, 1},
      {{"TAG"}, kUsage, 1},
      {{"Sort"}, kUsage, 1},
      {{"sor"}, kUsage, 1},
      {{"sorts"}, kUsage, 1},
      {{"sort\n"}, kUsage, 1},
      {{"-h"}, kUsage, 1},
      {{"--help"}, kUsage, 1},
      {{"-i", "tag"}, kUsage, 1},
      {{"-i", "sort"}, kUsage, 1},
  });
}

// argv[0] is never used: under another name the usage line still says kez.
TEST(Dispatch, UsageIgnoresProgramName) {
  harness::TempDir dir;
  const std::string link = dir.path() + "/other";
  ASSERT_EQ(::symlink(harness::KezPath().c_str(), link.c_str()), 0);
  for (const std::string& argv0 : {std::string("other"), link, std::string("")}) {
    const harness::Result result = harness::Run(link, {argv0});
    EXPECT_EQ(result.out, kUsage);
    EXPECT_EQ(result.exit_code, 1);
  }
  const harness::Result empty = harness::Run(link, {});  // not even argv[0]
  EXPECT_EQ(empty.out, kUsage);
  EXPECT_EQ(empty.exit_code, 1);
  const harness::Result result = harness::Run(link, {"other", "sort", "x"});
  EXPECT_EQ(result.out, "args: []string{\"x\"}\n");
}

TEST(Sort, PrintsArgumentsAsLiteral) {
  ExpectCases({
      {{"sort"}, "args: []string{}\n", 0},
      {{"sort", "b", "a"}, "args: []string{\"b\", \"a\"}\n", 0},
      {{"sort", "x y", "-z"}, "args: []string{\"x y\", \"-z\"}\n", 0},
      {{"sort", "", "--help", "sort"}, "args: []string{\"\", \"--help\", \"sort\"}\n", 0},
      {{"sort", "\t\"\\"}, "args: []string{\"\\t\\\"\\\\\"}\n", 0},
      {{"sort", "a\nb"}, "args: []string{\"a\\nb\"}\n", 0},
      {{"sort", "\xc3\xa9", "\xff", "\x1b[0m", "\x7f"},
       "args: []string{\"\xc3\xa9\", \"\\xff\", \"\\x1b[0m\", \"\\x7f\"}\n",
       0},
      {{"sort", "\xc2\xa0\xe2\x80\xa8\xf0\x9f\x98\x80"},
       "args: []string{\"\\u00a0\\u2028\xf0\x9f\x98\x80\"}\n",
       0},
  });
}

std::string Opts(const std::string& query, const std::string& date, bool invert) {
  return "opts: tag.options{query:flags.Arg{Val:\"" + query +
         "\", Help:\"tag query\"}, date:flags.Flag[string]{Long:\"--date\", "
         "Short:\"-d\", Val:\"" +
         date +
         "\", Help:\"date range\"}, invert:flags.Flag[bool]{Long:\"--invert\", "
         "Short:\"-i\", Val:" +
         (invert ? "true" : "false") + ", Help:\"invert match\"}}\n";
}

TEST(Tag, ArgumentsMessagesAndOptions) {
  ExpectCases({
      {{"tag"}, "args: []string{}\n" + Opts("", "", false), 0},
      {{"tag", "work", "-d", "2024", "-i"},
       "args: []string{\"work\", \"-d\", \"2024\", \"-i\"}\n" + Opts("work", "2024", true),
       0},
      {{"tag", "-d"},
       "args: []string{\"-d\"}\n-d needs a value assignment\n" + Opts("", "", false),
       0},
      {{"tag", "--date", "a", "--date"},
       "args: []string{\"--date\", \"a\", \"--date\"}\n--date needs a value assignment\n" +
           Opts("", "a", false),
       0},
      {{"tag", "-d", "-i", "--date"},
       "args: []string{\"-d\", \"-i\", \"--date\"}\n-d needs a value assignment\n"
       "--date needs a value assignment\n" +
           Opts("", "", true),
       0},
      // Bytes that need escaping, in the query and the date alike.
      {{"tag", "a\"b\tc", "-d", "\xff\xc2\xa0\xe6\x97\xa5"},
       "args: []string{\"a\\\"b\\tc\", \"-d\", \"\\xff\\u00a0\xe6\x97\xa5\"}\n" +
           Opts("a\\\"b\\tc", "\\xff\\u00a0\xe6\x97\xa5", false),
       0},
  });
}

// A large argument list arrives whole, in one line.
TEST(Sort, LargeArgumentList) {
  std::vector<std::string> args = {"sort"};
  std::string expected = "args: []string{";
  for (int i = 0; i < 1000; ++i) {
    args.push_back(std::string(1000, static_cast<char>('a' + i % 26)));
    if (i > 0) expected += ", ";
    expected += "\"" + args.back() + "\"";
  }
  expected += "}\n";
  EXPECT_EQ(RunKez(args).out, expected);
}

// A non-blocking standard output that fills up is waited for, not given up:
// a megabyte arrives whole.
TEST(Output, NonBlockingStdout) {
  std::vector<std::string> args = {"sort"};
  for (int i = 0; i < 1000; ++i) args.push_back(std::string(1000, 'x'));
  harness::Options options;
  options.out = harness::Stdout::kNonBlocking;
  const harness::Result result = RunKez(args, options);
  EXPECT_EQ(result.out, RunKez(args).out);
  EXPECT_EQ(result.out.size(), 6 + 10 + 1000 * 1000 + 999 * 4 + 2 + 1);
  EXPECT_EQ(result.exit_code, 0);
}

// A print that cannot be written is a failure: status 1, still nothing on
// standard error.
TEST(Output, FailedWriteExitsWithOne) {
  for (harness::Stdout out : {harness::Stdout::kDevFull, harness::Stdout::kClosed}) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {}, {"sort", "a"}, {"tag", "-d"}, {"next"}, {"last"}}) {
      harness::Options options;
      options.out = out;
      // A preloaded library (faketime's, say) may open a descriptor of its
      // own, which lands on the closed 1 and takes kez's prints.
      if (out == harness::Stdout::kClosed) options.env = harness::EnvironmentWithout("LD_PRELOAD");
      const harness::Result result = RunKez(args, options);
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_EQ(result.err, "");
    }
  }
}

// After a failed print every later one is dropped, so that what reached the
// output is an unbroken prefix: here the long "args:" line is refused, and
// the short message after it would have fitted.
TEST(Output, NothingAfterAFailedPrint) {
  harness::Options options;
  options.out = harness::Stdout::kSmallPackets;
  const std::string query(40000, 'q');
  EXPECT_EQ(RunKez({"tag", "short", "-d"}, options).out,
            "args: []string{\"short\", \"-d\"}\n-d needs a value assignment\n"
            "opts: tag.options{query:flags.Arg{Val:\"short\", Help:\"tag query\"}, "
            "date:flags.Flag[string]{Long:\"--date\", Short:\"-d\", Val:\"\", Help:\"date "
            "range\"}, invert:flags.Flag[bool]{Long:\"--invert\", Short:\"-i\", Val:false, "
            "Help:\"invert match\"}}\n");
  const harness::Result result = RunKez({"tag", query, "-d"}, options);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 1);
}

// A closed pipe ends kez by SIGPIPE like any filter; with SIGPIPE ignored the
// EPIPE is a failed write.
TEST(Output, BrokenPipe) {
  harness::Options options;
  options.out = harness::Stdout::kBrokenPipe;
  harness::Result result = RunKez({"sort", "a"}, options);
  EXPECT_EQ(result.signal, SIGPIPE);

  options.ignore_sigpipe = true;
  result = RunKez({"sort", "a"}, options);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "");
}

}  // namespace

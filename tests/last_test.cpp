// End-to-end: "next", and "last" with stand-in ls programs on a PATH that
// each test controls.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"

namespace {

using harness::Result;
using harness::RunKez;

TEST(Next, PrintsNameAndPlainList) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"next"}, "next\n[]\n"},
      {{"next", "a", "b c"}, "next\n[a b c]\n"},
      {{"next", "", "-i", "x\ny", "\xff"}, "next\n[ -i x\ny \xff]\n"},
  };
  for (const Case& c : cases) {
    const Result result = RunKez(c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exit_code, 0);
  }
}

// Runs "kez last" (and any extra words) with exactly `env`, in `cwd`.
Result Last(std::vector<std::string> env, const std::string& cwd = "",
            std::vector<std::string> extra = {}) {
  harness::Options options;
  options.env = std::move(env);
  options.cwd = cwd;
  std::vector<std::string> args = {"last"};
  args.insert(args.end(), extra.begin(), extra.end());
  return RunKez(args, options);
}

void ExpectLast(const Result& result, const std::string& out) {
  EXPECT_EQ(result.out, out);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 0);
}

// A stand-in ls: a shell script that sees the usual tools.
std::string Script(const std::string& body) {
  return "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n";
}

class LastTest : public ::testing::Test {
 protected:
  std::string Path() const { return "PATH=" + bin_.path(); }
  void WriteLs(const std::string& content, int mode = 0755) const {
    bin_.WriteFile("ls", content, mode);
  }

  harness::TempDir bin_;
  harness::TempDir work_;
};

TEST_F(LastTest, RealLs) {
  const std::string path = "PATH=/usr/bin:/bin";
  ExpectLast(Last({path}, work_.path()), "ls\n\n");
  work_.WriteFile("a", "");
  work_.WriteFile("b", "");
  ExpectLast(Last({path}, work_.path()), "ls\na\nb\n\n");
  ExpectLast(Last({path}, work_.path(), {"x", "y"}), "ls\na\nb\n\n");  // words are dropped
}

TEST_F(LastTest, NotFound) {
  const std::string out = "exec: \"ls\": executable file not found in $PATHls\n\n";
  ExpectLast(Last({}), out);
  ExpectLast(Last({"PATH="}), out);
  ExpectLast(Last({"PATH=/nonexistent"}), out);
  WriteLs(Script("echo ran"), 0644);  // not executable
  ExpectLast(Last({Path()}), out);
}

// An ls found through a relative entry is never run.
TEST_F(LastTest, FoundRelative) {
  const std::string out =
      "exec: \"ls\": cannot run executable found relative to current directory"
      "ls\n\n";
  work_.WriteFile("ls", Script("echo ran"), 0755);
  std::filesystem::create_directory(work_.path() + "/bin");
  work_.WriteFile("bin/ls", Script("echo ran"), 0755);
  for (const char* path : {"PATH=.", "PATH=:", "PATH=:/usr/bin", "PATH=bin:/usr/bin"}) {
    ExpectLast(Last({path}, work_.path()), out);
  }
}

// Earlier PATH entries that hold no runnable ls are passed over.
TEST_F(LastTest, SkipsDirectoryAndNonExecutable) {
  harness::TempDir dir, plain;
  std::filesystem::create_directory(dir.path() + "/ls");
  plain.WriteFile("ls", Script("echo wrong"), 0644);
  WriteLs(Script("echo right"));
  ExpectLast(Last({"PATH=" + dir.path() + ":" + plain.path() + ":" + bin_.path()}),
             "ls\nright\n\n");
}

TEST_F(LastTest, StartFailures) {
  const std::string ls = bin_.path() + "/ls";
  WriteLs("garbage\n");
  ExpectLast(Last({Path()}), "fork/exec " + ls + ": exec format errorls\n\n");
  WriteLs("#!/nonexistent/sh\n");
  ExpectLast(Last({Path()}), "fork/exec " + ls + ": no such file or directoryls\n\n");
}

TEST_F(LastTest, ExitStatusAndSignals) {
  struct Case {
    std::string body;
    std::string out;
  } const cases[] = {
      {"echo out; echo err >&2; exit 2", "exit status 2ls\nout\n\n"},
      {"printf 'no newline'; exit 1", "exit status 1ls\nno newline\n"},
      {"echo partial; kill -KILL $$", "signal: killedls\npartial\n\n"},
      {"kill -TERM $$", "signal: terminatedls\n\n"},
      {"echo fine; echo noise >&2", "ls\nfine\n\n"},
  };
  for (const Case& c : cases) {
    WriteLs(Script(c.body));
    ExpectLast(Last({Path()}), c.out);
  }
}

// 20 MiB on each stream, error output first: both pipes must be drained at
// once, or the child blocks on its error output and kez on its output.
TEST_F(LastTest, LargeOutputOnBothStreams) {
  WriteLs(
      Script("head -c 20971520 /dev/zero | tr '\\0' e >&2\n"
             "head -c 20971520 /dev/zero | tr '\\0' o"));
  const Result result = Last({Path()});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_EQ(result.out.size(), 3 + 20971520 + 1);
  EXPECT_EQ(result.out, "ls\n" + std::string(20971520, 'o') + "\n");
}

// What the child sees: argv {"ls"}, /dev/null at end of file, kez's working
// directory, only descriptors 0, 1 and 2, and each variable once, last value.
TEST_F(LastTest, ChildArgumentsAndEnvironment) {
  std::filesystem::copy_file(KEZ_SHOW_ARGS, bin_.path() + "/ls");
  const std::string cwd = std::filesystem::canonical(work_.path());
  const Result result = Last({Path(), "A=1", "B=2", "A=3", "NOVALUE"}, cwd, {"x"});
  ExpectLast(result, "ls\nargv ls\nstdin eof\ncwd " + cwd + "\nfds 0 1 2\nenv " + Path() +
                         "\nenv B=2\nenv A=3\nenv NOVALUE\n\n");
}

}  // namespace

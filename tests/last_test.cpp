// End-to-end: "next", and "last" with stand-in ls programs on a PATH that
// each test controls.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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
  if (harness::UnderEmulator())
    GTEST_SKIP() << "qemu-user reports a failed exec as exit status 127";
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
      {"kill -XCPU $$", "signal: CPU time limit exceededls\n\n"},
      {"printf 'a\\000b\\377c\\n'", std::string("ls\na\0b\xff"
                                                "c\n\n",
                                                10)},  // bytes unchanged
  };
  for (const Case& c : cases) {
    WriteLs(Script(c.body));
    ExpectLast(Last({Path()}), c.out);
  }
}

// A real-time signal has a description too.
TEST_F(LastTest, RealTimeSignal) {
  if (harness::UnderEmulator()) GTEST_SKIP() << "qemu-user renumbers the real-time signals";
  WriteLs(Script("kill -36 $$"));  // SIGRTMIN + 2
  ExpectLast(Last({Path()}), "signal: real-time signal 2ls\n\n");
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

// Runs "kez last" with exactly `env`, started by odd_parent with `setup`
// (its options), from clean signal dispositions and mask.
Result LastFrom(const std::vector<std::string>& setup, std::vector<std::string> env,
                const std::string& cwd = "") {
  std::vector<std::string> argv = {"odd_parent"};
  argv.insert(argv.end(), setup.begin(), setup.end());
  argv.push_back("--");
  for (const std::string& word : harness::Emulator()) argv.push_back(word);
  argv.insert(argv.end(), {harness::KezPath(), "last", "x"});
  harness::Options options;
  options.env = std::move(env);
  options.cwd = cwd;
  return harness::Run(KEZ_ODD_PARENT, argv, options);
}

// kez returns once ls has ended, with all it wrote, while a process ls left
// behind still holds its output or its error output open. The holder
// sleeps for ten minutes, past the test's time limit, and is then killed.
TEST_F(LastTest, ReturnsWhenLsEnds) {
  const std::string holder = bin_.path() + "/holder";
  // A holder of what `redirect` leaves it: output, error output or both.
  const auto leave = [&holder](const std::string& redirect) {
    return "sleep 600 </dev/null " + redirect + " & echo $! >" + holder + "\n";
  };
  const std::string mib = "head -c 1048576 /dev/zero | tr '\\0' o\n";
  struct Case {
    std::string body;
    std::string out;
  } const cases[] = {
      {leave("2>/dev/null") + "echo listing", "ls\nlisting\n\n"},
      {leave(">/dev/null") + "echo listing", "ls\nlisting\n\n"},
      {leave("") + mib + "exit 3", "exit status 3ls\n" + std::string(1 << 20, 'o') + "\n"},
  };
  for (const Case& c : cases) {
    WriteLs(Script(c.body));
    ExpectLast(Last({Path()}), c.out);
    std::ifstream pid_file(holder);
    pid_t pid = 0;
    ASSERT_TRUE(pid_file >> pid) << c.body;
    ::kill(pid, SIGKILL);
  }
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
  return __has_feature(address_sanitizer);
#else
  return false;
#endif
}

// kez and the launcher keep no large buffers on the stack: ls and kez sort
// run with 16 KiB, and so does kez last. The kernel starts a stack up to
// 8 KiB into its limit, at random, and AddressSanitizer's frames and its
// lazy binding of the C library take more than the rest of 16 KiB now and
// then: there, twice that.
TEST_F(LastTest, SmallStack) {
  if (harness::UnderEmulator()) GTEST_SKIP() << "the emulator's own stack is the host's";
  WriteLs(Script("echo fine"));
  const std::string limit = UnderAddressSanitizer() ? "32768" : "16384";
  ExpectLast(LastFrom({"--limit-stack", limit}, {Path()}), "ls\nfine\n\n");
}

// What the child sees: argv {"ls"}, /dev/null at end of file, kez's working
// directory, only descriptors 0, 1 and 2, the signals kez was given ignored
// and blocked (but SIGCHLD, which kez resets), and each variable once, at
// its last value; entries that are not name=value never displace one.
TEST_F(LastTest, ChildArgumentsAndEnvironment) {
  if (harness::UnderEmulator()) {
    // The stand-in is built for the target, and kez could start it only
    // through a shell and the emulator, which change its environment.
    GTEST_SKIP() << "the stand-in for ls cannot run under kez in the emulator";
  }
  std::filesystem::copy_file(KEZ_SHOW_ARGS, bin_.path() + "/ls");
  const std::string cwd = std::filesystem::canonical(work_.path());
  const Result result =
      LastFrom({"--ignore", "1", "--ignore", "17", "--block", "10"},
               {"PATH=", Path(), "A=1", "B=2", "A=3", "NOVALUE", "B", "=x", "="}, cwd);
  ExpectLast(result, "ls\nargv ls\nstdin eof\ncwd " + cwd +
                         "\nfds 0 1 2\nignored 1\nblocked 10\nenv " + Path() +
                         "\nenv B=2\nenv A=3\n\n");
}

// The PATH that is searched is the one the child gets: the last.
TEST_F(LastTest, LastPathWins) {
  WriteLs(Script("echo found"));
  ExpectLast(Last({"PATH=", Path()}), "ls\nfound\n\n");
  ExpectLast(Last({Path(), "PATH=/nonexistent"}),
             "exec: \"ls\": executable file not found in $PATHls\n\n");
  ExpectLast(Last({Path(), "PATH"}), "ls\nfound\n\n");  // not a setting
}

// A parent that ignores SIGCHLD: without a reset the kernel would reap the
// child and the outcome would be lost.
TEST_F(LastTest, IgnoredChildSignal) {
  const std::vector<std::string> ignore = {"--ignore", std::to_string(SIGCHLD)};
  WriteLs(Script("echo fine"));
  ExpectLast(LastFrom(ignore, {Path()}), "ls\nfine\n\n");
  WriteLs(Script("echo out; exit 2"));
  ExpectLast(LastFrom(ignore, {Path()}), "exit status 2ls\nout\n\n");
}

// Memory running out while gathering stops the reading: the message, then
// what was gathered, and status 0. An ls that writes 400 MB, under 64 MB.
TEST_F(LastTest, MemoryRunsOutWhileGathering) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more than the limit";
  if (harness::UnderEmulator()) GTEST_SKIP() << "the emulator needs more than the limit";
  WriteLs(Script("exec head -c 400000000 /dev/zero"));
  const Result result = LastFrom({"--limit-as", "64000000"}, {Path()});
  const std::string head = "read: cannot allocate memoryls\n";
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.err, "");
  ASSERT_GT(result.out.size(), head.size() + (16 << 20));
  EXPECT_EQ(result.out.substr(0, head.size()), head);
  EXPECT_EQ(result.out.find_first_not_of('\0', head.size()), result.out.size() - 1);
  EXPECT_EQ(result.out.back(), '\n');
}

// kez with `args` under an address-space limit of `limit` bytes.
Result KezUnderLimit(std::size_t limit, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"odd_parent", "--limit-as", std::to_string(limit), "--",
                                   harness::KezPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return harness::Run(KEZ_ODD_PARENT, argv);
}

// Anywhere else memory running out ends kez with status 1 and nothing on
// standard error: 2 MB of control bytes escape to 8 MB, with 2 MiB more
// than kez needs to start with the same arguments and print the usage line.
// What a start takes depends on the build (a dynamic one maps its
// libraries) and on what a test runner preloads, so it is measured.
TEST(Memory, RunsOutWhileRendering) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more than the limit";
  if (harness::UnderEmulator()) GTEST_SKIP() << "the emulator needs more than the limit";
  const std::vector<std::string> words(20, std::string(100000, '\x01'));
  std::vector<std::string> usage = {"nosuch"}, sort = {"sort"};
  usage.insert(usage.end(), words.begin(), words.end());
  sort.insert(sort.end(), words.begin(), words.end());
  constexpr std::size_t kMiB = 1 << 20;
  std::size_t start = 4 * kMiB;
  while (start < 256 * kMiB && KezUnderLimit(start, usage).out.empty()) start += kMiB;
  ASSERT_LT(start, 256 * kMiB) << "kez did not start under 256 MiB";
  const Result result = KezUnderLimit(start + 2 * kMiB, sort);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_code, 1);
}

// The least address-space limit, in steps of `step` from `step`, under
// which `runs` does; 0 when none up to 256 MiB.
template <typename Runs>
std::size_t LeastLimit(std::size_t step, Runs runs) {
  for (std::size_t limit = step; limit <= (256u << 20); limit += step) {
    if (runs(limit)) return limit;
  }
  return 0;
}

// Memory running out while gathering, at any address-space limit where kez
// starts and ls runs: the message, "ls\n", a prefix of what ls wrote and
// "\n", status 0. Up to 90 MiB, finely from 80 MiB: there printing once
// needed memory that was no longer there, at about one limit in eight.
TEST_F(LastTest, MemoryRunsOutAtEveryLimit) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "AddressSanitizer needs more than the limit";
  if (harness::UnderEmulator()) GTEST_SKIP() << "the emulator needs more than the limit";
  constexpr std::size_t kKiB = 1 << 10, kMiB = 1 << 20;
  const std::string probe = bin_.WriteFile("probe", Script("exec head -c 1 /dev/zero"), 0755);
  const std::size_t kez_starts = LeastLimit(
      256 * kKiB, [](std::size_t limit) { return !KezUnderLimit(limit, {"nosuch"}).out.empty(); });
  const std::size_t ls_runs = LeastLimit(256 * kKiB, [&probe](std::size_t limit) {
    return harness::Run(KEZ_ODD_PARENT,
                        {"odd_parent", "--limit-as", std::to_string(limit), "--", probe})
               .out == std::string(1, '\0');
  });
  ASSERT_GT(kez_starts, 0u) << "kez did not start under 256 MiB";
  ASSERT_GT(ls_runs, 0u) << "the stand-in did not run under 256 MiB";

  WriteLs(Script("exec head -c 400000000 /dev/zero"));
  const std::string head = "read: cannot allocate memoryls\n";
  int runs = 0;
  const std::size_t floor = std::max(kez_starts, ls_runs);
  for (std::size_t limit = floor + kMiB; limit < 90 * kMiB;
       limit += limit < 80 * kMiB ? 4 * kMiB : 241 * kKiB) {
    const Result result = LastFrom({"--limit-as", std::to_string(limit)}, {Path()});
    const std::string& out = result.out;
    EXPECT_EQ(result.exit_code, 0) << limit;
    EXPECT_EQ(result.err, "") << limit;
    ASSERT_GT(out.size(), head.size()) << limit;
    EXPECT_EQ(out.substr(0, head.size()), head) << limit;
    EXPECT_EQ(out.find_first_not_of('\0', head.size()), out.size() - 1) << limit;
    EXPECT_EQ(out.back(), '\n') << limit;
    // What was read, most of the room kez had past its start, is printed,
    // not dropped.
    if (limit >= floor + 8 * kMiB) {
      EXPECT_GE(out.size(), (limit - floor) / 2) << limit;
    }
    ++runs;
  }
  RecordProperty("limits", runs);
}

// In a container without /dev the child cannot be given /dev/null.
TEST_F(LastTest, NoDevNull) {
  WriteLs(Script("echo ran"));
  const Result result = LastFrom({"--empty-dev"}, {Path()});
  if (result.exit_code == 77) GTEST_SKIP() << "no mount namespace here: " << result.err;
  ExpectLast(result, "open /dev/null: no such file or directoryls\n\n");
}

}  // namespace

#include "launch/launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness.h"

namespace {

const std::string kNotFound = "exec: \"ls\": executable file not found in $PATH";
const std::string kRelative =
    "exec: \"ls\": cannot run executable found relative to current directory";

// A tree with an executable ls in run/, a directory named ls in dir/, a file
// ls without execute rights in plain/, and nothing in empty/.
class FindProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"run", "dir", "dir/ls", "plain", "empty"}) {
      ASSERT_EQ(::mkdir((root_.path() + "/" + sub).c_str(), 0755), 0);
    }
    root_.WriteFile("run/ls", "#!/bin/sh\n", 0755);
    root_.WriteFile("plain/ls", "#!/bin/sh\n", 0644);
  }

  std::string Dir(const std::string& sub) const { return root_.path() + "/" + sub; }

  harness::TempDir root_;
};

TEST_F(FindProgramTest, AbsoluteDirectories) {
  struct Case {
    std::optional<std::string> path;
    std::string found;
    std::string error;
  } const cases[] = {
      {std::nullopt, "", kNotFound},
      {"", "", kNotFound},
      {Dir("empty"), "", kNotFound},
      {Dir("run"), Dir("run") + "/ls", ""},
      {Dir("empty") + ":" + Dir("run"), Dir("run") + "/ls", ""},
      {"/nonexistent:" + Dir("run"), Dir("run") + "/ls", ""},
      {Dir("dir") + ":" + Dir("run"), Dir("run") + "/ls", ""},    // a directory is skipped
      {Dir("plain") + ":" + Dir("run"), Dir("run") + "/ls", ""},  // so is a file we may not run
      {Dir("dir") + ":" + Dir("plain"), "", kNotFound},
      {Dir("run") + ":.", Dir("run") + "/ls", ""},  // the first match decides
  };
  for (const Case& c : cases) {
    const launch::Lookup lookup =
        launch::FindProgram("ls", c.path ? std::optional<std::string_view>(*c.path) : std::nullopt);
    EXPECT_EQ(lookup.path, c.found) << c.path.value_or("(unset)");
    EXPECT_EQ(lookup.error, c.error) << c.path.value_or("(unset)");
  }
}

// Relative entries are searched, but what they find is never used.
TEST_F(FindProgramTest, RelativeDirectories) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(Dir("run").c_str()), 0);
  struct Case {
    std::string path;
    std::string error;
  } const cases[] = {
      {".", kRelative},
      {":", kRelative},                 // an empty entry means "."
      {Dir("empty") + ":", kRelative},  // so does a trailing colon
      {std::string(":").append(Dir("empty")), kRelative},
      {"../run", kRelative},
      {Dir("empty") + ":../empty", kNotFound},
  };
  for (const Case& c : cases) {
    const launch::Lookup lookup = launch::FindProgram("ls", c.path);
    EXPECT_EQ(lookup.path, "") << c.path;
    EXPECT_EQ(lookup.error, c.error) << c.path;
  }
  ASSERT_EQ(::chdir(saved), 0);
}

std::string Joined(const launch::Output& output) {
  std::string joined;
  for (std::string_view piece : output.Pieces()) joined.append(piece);
  return joined;
}

// Where the kernel gives no pidfd, only the end of file ends the reading:
// Run waits for what ls left behind holding its output, and keeps it all.
TEST(Run, WithoutPidfdWaitsForEndOfFile) {
  harness::TempDir bin;
  bin.WriteFile("ls",
                "#!/bin/sh\nPATH=/usr/bin:/bin\necho first\n"
                "(sleep 1; echo second) &\nexit 3\n",
                0755);
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  ASSERT_EQ(::setenv("PATH", bin.path().c_str(), 1), 0);
  const launch::Result by_pidfd = launch::Run("ls");
  const launch::Result by_end = launch::Run("ls", launch::Ending::kEndOfFile);
  ASSERT_EQ(saved != nullptr ? ::setenv("PATH", path.c_str(), 1) : ::unsetenv("PATH"), 0);
  EXPECT_EQ(Joined(by_end.output), "first\nsecond\n");
  EXPECT_EQ(by_end.error, "exit status 3");
  // With a pidfd the reading ends with ls; "second" may or may not be in.
  EXPECT_EQ(Joined(by_pidfd.output).substr(0, 6), "first\n");
  EXPECT_EQ(by_pidfd.error, "exit status 3");
}

TEST(StatusMessage, ExitAndSignal) {
  struct Case {
    int status;
    std::string message;
  } const cases[] = {
      {0, ""},
      {1 << 8, "exit status 1"},
      {2 << 8, "exit status 2"},
      {255 << 8, "exit status 255"},
      {SIGKILL, "signal: killed"},
      {SIGTERM, "signal: terminated"},
      {SIGSEGV, "signal: segmentation fault"},
      {SIGUSR1, "signal: user defined signal 1"},
      {SIGABRT | 0x80, "signal: aborted (core dumped)"},
      {SIGXCPU, "signal: CPU time limit exceeded"},  // an acronym keeps its capitals
      {SIGRTMIN, "signal: real-time signal 0"},
      {SIGRTMIN + 2, "signal: real-time signal 2"},
      {SIGRTMAX, "signal: real-time signal " + std::to_string(SIGRTMAX - SIGRTMIN)},
  };
  for (const Case& c : cases) EXPECT_EQ(launch::StatusMessage(c.status), c.message) << c.status;
}

// Output gathered across many chunks comes back whole and in order.
TEST(Output, PiecesSpanChunks) {
  launch::Output output;
  std::string expected;
  for (std::size_t i = 0; expected.size() < 3'000'000; ++i) {
    const std::span<char> room = output.Room();
    ASSERT_GT(room.size(), 0u);
    const std::size_t n = std::min<std::size_t>(room.size(), 70'001);
    for (std::size_t j = 0; j < n; ++j) room[j] = static_cast<char>('a' + (i + j) % 26);
    expected.append(room.data(), n);
    output.Grow(n);
  }
  std::string joined;
  for (std::string_view piece : output.Pieces()) {
    EXPECT_LE(piece.size(), launch::Output::kLargestChunk);  // growth is bounded
    joined.append(piece);
  }
  EXPECT_EQ(output.size(), expected.size());
  EXPECT_EQ(joined, expected);

  // Moved whole; an empty output has no pieces.
  launch::Output moved;
  moved = std::move(output);
  EXPECT_EQ(moved.size(), expected.size());
  EXPECT_EQ(output.size(), 0u);
  EXPECT_TRUE(output.Pieces().empty());
  EXPECT_TRUE(launch::Output().Pieces().empty());
}

}  // namespace

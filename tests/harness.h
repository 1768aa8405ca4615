#ifndef KEZ_TESTS_HARNESS_H_
#define KEZ_TESTS_HARNESS_H_

#include <optional>
#include <string>
#include <vector>

// Runs a program with a raw argument vector (no shell) and gathers what it
// wrote and how it ended.

namespace harness {

// Where the child's standard output goes.
enum class Stdout {
  kPipe,         // captured into Result::out
  kDevFull,      // /dev/full: every write fails with ENOSPC
  kClosed,       // descriptor 1 closed: every write fails with EBADF
  kBrokenPipe,   // a pipe whose read end is already closed
  kNonBlocking,  // captured, through a pipe set to O_NONBLOCK
  // Captured through a packet socket that takes a write of up to about 32
  // KiB whole and refuses a longer one with EMSGSIZE: a failed print can be
  // followed by one that would succeed.
  kSmallPackets,
};

struct Options {
  // The whole environment; the test process's own when absent.
  std::optional<std::vector<std::string>> env;
  // The working directory; the test process's own when empty.
  std::string cwd;
  Stdout out = Stdout::kPipe;
  // Whether the child starts with SIGPIPE ignored (else the default action).
  bool ignore_sigpipe = false;
  // How long the child may take: then it is killed, and Result::err says
  // so. A hang fails its test in seconds, not at CTest's limit.
  int timeout_seconds = 30;
};

struct Result {
  std::string out;
  std::string err;
  int exit_code = -1;  // -1 when the child was ended by a signal
  int signal = 0;      // the signal that ended it, else 0
};

// Runs the program `path`, built for the target, with `argv` (argv[0]
// included) and waits for it to end; under a cross build, through the
// emulator.
Result Run(const std::string& path, const std::vector<std::string>& argv,
           const Options& options = {});

// The words that start a program built for the target: the emulator and its
// options under a cross build (then the program's path follows), else none.
std::vector<std::string> Emulator();

// Whether the tests run under an emulator. qemu-user reports a failed exec
// inside posix_spawn as exit status 127, and its own address space does not
// fit a small memory limit; the few tests that need those are skipped.
bool UnderEmulator();

// The test process's environment without the variable `name`.
std::vector<std::string> EnvironmentWithout(const std::string& name);

// Runs the kez binary under test as "kez" followed by `args`.
Result RunKez(const std::vector<std::string>& args, const Options& options = {});

// The path of the kez binary under test.
std::string KezPath();

// A fresh directory, removed with everything in it when this goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `content` to path()/name with the given mode; returns its path.
  std::string WriteFile(const std::string& name, const std::string& content, int mode = 0644) const;

 private:
  std::string path_;
};

}  // namespace harness

#endif  // KEZ_TESTS_HARNESS_H_

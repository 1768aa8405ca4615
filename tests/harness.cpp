/*
 * Runs a program as a child process and gathers its output and its end. Run makes the pipes, lists
 * the steps the child takes before exec, and spawns it; Drain then reads both streams up to a
 * deadline, and waitpid gives the outcome. The wait comes after the drain, as a child blocked on a
 * full pipe would not end. Failures of the harness's own system calls are thrown, while the
 * child's failures are returned in the Result.
 */
#include "tests/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace harness {
namespace {

// Reads errno, so it has to be called before another library call can change it.
[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The posix_spawn functions return their error number and do not promise to set errno, so it is
// stored there for Fail to describe.
void Check(int result, const char* what) {
  if (result != 0) {
    errno = result;
    Fail(what);
  }
}

// The pointers borrow the strings' storage: `strings` must outlive them and stay unchanged. The
// null at the end is what exec expects after the last word, so an empty list still gives a valid
// array.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

// Reads both pipes until both reach end of file or `deadline` passes;
// either may be -1. Closes both; returns false when time ran out.
bool Drain(int out_fd, int err_fd, std::chrono::steady_clock::time_point deadline, Result* result) {
  // poll skips an entry with a negative descriptor and clears its revents, so -1 marks a stream
  // that is absent or finished.
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&result->out, &result->err};
  char buffer[65536];
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    // Rounded up, so that 0.4 ms left becomes a wait of 1 ms and not a timeout before the
    // deadline.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      for (pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
      }
      return false;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      Fail("poll");
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a pipe whose writers are gone may report only
      // POLLHUP, and the read then returns the 0 that ends it.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("read");
      // End of file comes when the last copy of the write end is closed, so a process the child
      // left behind can hold the stream open.
      if (n == 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  return true;
}

}  // namespace

Result Run(const std::string& path, const std::vector<std::string>& argv, const Options& options) {
  // Children that should start with SIGPIPE ignored inherit it from here;
  // the others get the default back through the spawn attributes.
  ::signal(SIGPIPE, SIG_IGN);

  // Stays -1 when the child's output goes to /dev/full or is closed; Drain then reads standard
  // error alone.
  int out_pipe[2] = {-1, -1};
  int err_pipe[2];
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) Fail("pipe2");
  if (options.out == Stdout::kSmallPackets) {
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out_pipe) != 0) Fail("socketpair");
    const int size = 16384;  // the kernel doubles it
    if (::setsockopt(out_pipe[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
      Fail("setsockopt");
    }
  } else if (options.out != Stdout::kDevFull && options.out != Stdout::kClosed) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) Fail("pipe2");
    // The flag lives in the open file, so the child's copy shares it.
    if (options.out == Stdout::kNonBlocking && ::fcntl(out_pipe[1], F_SETFL, O_NONBLOCK) != 0) {
      Fail("fcntl");
    }
    // Closed before the spawn, so that even the child's first write finds no reader.
    if (options.out == Stdout::kBrokenPipe) {
      ::close(out_pipe[0]);
      out_pipe[0] = -1;
    }
  }

  // The child carries these out in the order they are added. Both pipe ends must be copied to 1
  // and 2 before everything from 3 up is closed, and the copies, unlike the originals, stay open
  // across exec.
  posix_spawn_file_actions_t actions;
  Check(posix_spawn_file_actions_init(&actions), "file actions");
  Check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "addopen");
  switch (options.out) {
    case Stdout::kPipe:
    case Stdout::kBrokenPipe:
    case Stdout::kNonBlocking:
    case Stdout::kSmallPackets:
      Check(posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1), "adddup2");
      break;
    case Stdout::kDevFull:
      Check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0), "addopen");
      break;
    case Stdout::kClosed:
      Check(posix_spawn_file_actions_addclose(&actions, 1), "addclose");
      break;
  }
  Check(posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2), "adddup2");
  // Whatever the test runner inherited stays out of the child.
  Check(posix_spawn_file_actions_addclosefrom_np(&actions, 3), "addclosefrom");
  if (!options.cwd.empty()) {
    Check(posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str()), "addchdir");
  }

  posix_spawnattr_t attr;
  Check(posix_spawnattr_init(&attr), "spawnattr");
  if (!options.ignore_sigpipe) {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    Check(posix_spawnattr_setsigdefault(&attr, &defaults), "setsigdefault");
    // Without this flag the signal set above would have no effect, and the child would keep the
    // ignored SIGPIPE.
    Check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF), "setflags");
  }

  // Under an emulator: emulator, its options, -0 argv[0], the program, and
  // the rest of argv.
  std::vector<std::string> words = Emulator();
  const std::string program = words.empty() ? path : words.front();
  if (!words.empty()) {
    // With emulator words e, -L, d, path /b/kez and argv {"kez", "sort"}, the command becomes e -L
    // d -0 kez /b/kez sort. An empty argv has no first word to pass on, so the path stands in for
    // it.
    words.insert(words.end(), {"-0", argv.empty() ? path : argv.front(), path});
    if (!argv.empty()) words.insert(words.end(), argv.begin() + 1, argv.end());
  } else {
    words = argv;
  }
  // Points into `words`, which must not change from here until the spawn.
  std::vector<char*> args = CStrings(words);
  std::vector<char*> env_storage;
  char** env = environ;
  if (options.env) {
    env_storage = CStrings(*options.env);
    env = env_storage.data();
  }

  pid_t pid;
  Check(posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), env), "spawn");
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // While the parent held a write end, Drain would never see end of file.
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  Result result;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  // What was read before the deadline is kept. The killed child is still reaped below, and
  // normally shows SIGKILL as its signal.
  if (!Drain(out_pipe[0], err_pipe[0], deadline, &result)) {
    ::kill(pid, SIGKILL);
    result.err += "harness: killed after " + std::to_string(options.timeout_seconds) + " s";
  }

  int status;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::string KezPath() { return KEZ_BINARY; }

// Splits at each bar: "e|-L|d" gives three words, and an empty string none. The clamp to the size
// matters for the last word: npos + 1 would wrap to 0 and start the loop over.
std::vector<std::string> Emulator() {
  std::vector<std::string> words;
  const std::string_view joined = KEZ_EMULATOR;
  for (std::size_t at = 0; at < joined.size();) {
    const std::size_t bar = std::min(joined.find('|', at), joined.size());
    words.emplace_back(joined.substr(at, bar - at));
    at = bar + 1;
  }
  return words;
}

bool UnderEmulator() { return !Emulator().empty(); }

std::vector<std::string> EnvironmentWithout(const std::string& name) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The "=" is part of the comparison, so removing PATH leaves a variable such as PATHS alone.
    if (std::string_view(*entry).substr(0, name.size() + 1) != name + "=") env.emplace_back(*entry);
  }
  return env;
}

// argv[0] is plain "kez", wherever the binary lies.
Result RunKez(const std::vector<std::string>& args, const Options& options) {
  std::vector<std::string> argv = {"kez"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(KezPath(), argv, options);
}

TempDir::TempDir() {
  // mkdtemp overwrites the six X's in place, so the string then holds the real name.
  std::string pattern = std::filesystem::temp_directory_path() / "kez-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
  path_ = pattern;
}

// Errors go to an ignored code, as an exception must not leave a destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  // Directories made unreadable by a test must be opened up to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before the increment, which is what opens this directory to descend into it.
    if (it->is_directory(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ignored);
}

// Replaces an existing file; a directory within `name` must already exist. The mode given to open
// is cut by the umask and has no effect on an existing file, so chmod sets it exactly. The
// descriptor is closed before returning because Linux refuses to execute a file that is open for
// writing.
std::string TempDir::WriteFile(const std::string& name, const std::string& content,
                               int mode) const {
  const std::string file = path_ + "/" + name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) Fail("open " + file);
  for (std::size_t done = 0; done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write " + file);
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  ::chmod(file.c_str(), static_cast<mode_t>(mode));
  return file;
}

}  // namespace harness

#include "launch/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <unordered_map>

namespace launch {
namespace {

// The C library's texts, with the first letter lower-cased as messages are
// written here ("permission denied", "killed"), unless it starts a longer
// capitalised word.
std::string LowerFirst(const char* text) {
  std::string message = text != nullptr ? text : "unknown";
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      std::islower(static_cast<unsigned char>(message[1]))) {
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  }
  return message;
}

std::string ErrorText(int error) { return LowerFirst(strerrordesc_np(error)); }

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// The environment with each name once, at its last value (and place).
std::vector<char*> UniqueEnvironment() {
  std::vector<char*> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.push_back(*entry);
  }

  std::unordered_map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    last[entry.substr(0, entry.find('='))] = i;
  }
  std::vector<char*> unique;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view entry = entries[i];
    if (last[entry.substr(0, entry.find('='))] == i) unique.push_back(entries[i]);
  }
  unique.push_back(nullptr);
  return unique;
}

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }

  int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);  // nothing to retry: Linux frees it even on EINTR
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are above 0, 1 and 2, which may be closed
// in this process and must stay so. Returns an errno value, or 0.
int OpenPipe(Fd* read_end, Fd* write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  Fd fds[2] = {Fd(ends[0]), Fd(ends[1])};
  for (Fd& fd : fds) {
    if (fd.get() > 2) continue;
    const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno;
    fd = Fd(moved);
  }
  *read_end = std::move(fds[0]);
  *write_end = std::move(fds[1]);
  return 0;
}

// Reads both pipes until each reports end of file: standard output into
// `output`, error output into a buffer that is dropped. Reading both at once
// keeps a child that fills one pipe from blocking. Returns an errno value.
int Drain(Fd* out, Fd* err, Output* output) {
  char discard[16384];
  pollfd fds[2] = {{out->get(), POLLIN, 0}, {err->get(), POLLIN, 0}};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const std::span<char> room = i == 0 ? output->Room() : std::span<char>(discard);
      const ssize_t n = ::read(fds[i].fd, room.data(), room.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      if (n == 0) {
        (i == 0 ? out : err)->Close();
        fds[i].fd = -1;
      } else if (i == 0) {
        output->Grow(static_cast<std::size_t>(n));
      }
    }
  }
  return 0;
}

// The child's descriptors: /dev/null on 0 and the pipes' write ends on 1
// and 2. The pipes' own descriptors are close-on-exec and the copies are
// not, so the child holds exactly 0, 1 and 2 of ours.
class FileActions {
 public:
  FileActions(int out, int err) : error_(posix_spawn_file_actions_init(&actions_)) {
    initialised_ = error_ == 0;
    if (error_ == 0) {
      error_ = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    }
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, out, 1);
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, err, 2);
  }
  ~FileActions() {
    if (initialised_) posix_spawn_file_actions_destroy(&actions_);
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;

  int error() const { return error_; }  // an error number, or 0
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int error_;
  bool initialised_;
};

}  // namespace

std::vector<std::string_view> Output::Pieces() const {
  std::vector<std::string_view> pieces;
  for (const Chunk& chunk : chunks_) {
    if (chunk.used > 0) pieces.emplace_back(chunk.bytes.get(), chunk.used);
  }
  return pieces;
}

std::span<char> Output::Room() {
  if (chunks_.empty() || chunks_.back().used == chunks_.back().capacity) {
    const std::size_t capacity =
        chunks_.empty() ? kFirstChunk : std::min(chunks_.back().capacity * 2, kLargestChunk);
    // Uninitialised: only the pages that reads fill are ever touched.
    chunks_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
  }
  Chunk& last = chunks_.back();
  return {last.bytes.get() + last.used, last.capacity - last.used};
}

std::size_t Output::size() const {
  std::size_t size = 0;
  for (const Chunk& chunk : chunks_) size += chunk.used;
  return size;
}

void Output::Grow(std::size_t n) { chunks_.back().used += n; }

Lookup FindProgram(std::string_view name, std::optional<std::string_view> search_path) {
  const auto failed = [name](std::string_view why) {
    return Lookup{"", "exec: \"" + std::string(name) + "\": " + std::string(why)};
  };
  constexpr std::string_view kNotFound = "executable file not found in $PATH";
  if (!search_path || search_path->empty()) return failed(kNotFound);
  for (std::string_view rest = *search_path;;) {
    const std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) {
      if (dir.front() != '/') {
        return failed("cannot run executable found relative to current directory");
      }
      return {std::move(candidate), ""};
    }
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);  // "a:" ends in one more, empty, entry
  }
  return failed(kNotFound);
}

std::string StatusMessage(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    return code == 0 ? "" : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(wait_status)) {
    std::string message = "signal: " + LowerFirst(sigdescr_np(WTERMSIG(wait_status)));
    if (WCOREDUMP(wait_status)) message += " (core dumped)";
    return message;
  }
  return "wait status " + std::to_string(wait_status);
}

Result Run(std::string_view name) {
  Result result;
  const char* search_path = std::getenv("PATH");
  const Lookup found =
      FindProgram(name, search_path ? std::optional<std::string_view>(search_path) : std::nullopt);
  if (!found.error.empty()) {
    result.error = found.error;
    return result;
  }
  const auto start_failed = [&](int error) {
    result.error = "fork/exec " + found.path + ": " + ErrorText(error);
    return std::move(result);
  };

  Fd out_read, out_write, err_read, err_write;
  if (const int error = OpenPipe(&out_read, &out_write); error != 0) return start_failed(error);
  if (const int error = OpenPipe(&err_read, &err_write); error != 0) return start_failed(error);

  const std::string program(name);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> env = UniqueEnvironment();

  pid_t pid;
  {
    const FileActions actions(out_write.get(), err_write.get());
    if (actions.error() != 0) return start_failed(actions.error());
    // posix_spawn reports a failed exec as its result, with the errno.
    const int error =
        posix_spawn(&pid, found.path.c_str(), actions.get(), nullptr, argv, env.data());
    if (error != 0) return start_failed(error);
  }
  // Only the child may hold the write ends, or the reads never see the end.
  out_write.Close();
  err_write.Close();

  const int drain_error = Drain(&out_read, &err_read, &result.output);
  // Were reading cut short, a child still writing gets EPIPE rather than
  // blocking the wait below forever.
  out_read.Close();
  err_read.Close();
  int status;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = "wait: " + ErrorText(errno);
      return result;
    }
  }
  if (drain_error != 0) {
    result.error = "read: " + ErrorText(drain_error);
  } else {
    result.error = StatusMessage(status);
  }
  return result;
}

}  // namespace launch

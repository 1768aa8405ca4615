#include "launch/launch.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <utility>

namespace launch {
namespace {

// Messages here begin in lower case, so the C library's texts lose their
// first capital ("No such file" -> "no such file"). A capital followed by
// another starts an acronym and stays ("CPU time limit exceeded").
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

// The name of a "name=value" entry, or "" when it is not one.
std::string_view VariableName(std::string_view entry) {
  const std::size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
}

// The environment for the child, null-terminated: each variable once, at
// its last value and place. execve lets a parent pass anything, so entries
// with no '=' or an empty name are dropped rather than taken as settings.
std::vector<char*> ChildEnvironment() {
  std::vector<char*> entries;
  std::unordered_map<std::string_view, std::size_t> last;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = VariableName(*entry);
    if (name.empty()) continue;
    last[name] = entries.size();
    entries.push_back(*entry);
  }
  std::vector<char*> unique;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (last[VariableName(entries[i])] == i) unique.push_back(entries[i]);
  }
  unique.push_back(nullptr);
  return unique;
}

// The value of `name` in `env`, which holds each name once.
std::optional<std::string_view> Value(const std::vector<char*>& env, std::string_view name) {
  for (const char* entry : env) {
    if (entry != nullptr && VariableName(entry) == name) {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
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

// kez may start with 0, 1 or 2 closed, and a new descriptor then lands on
// one of them. There it would collide with the child's dup2 targets: the
// dup2 of another end would overwrite it, and its own dup2 would be a no-op
// that leaves it close-on-exec, so the child would lack it. Moves `fd`
// above 2 where needed; returns an errno value, or 0.
int KeepAboveStdio(Fd* fd) {
  if (fd->get() > 2) return 0;
  const int moved = ::fcntl(fd->get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return errno;
  *fd = Fd(moved);
  return 0;
}

// A close-on-exec pipe with both ends above 2. Returns an errno value, or 0.
int OpenPipe(Fd* read_end, Fd* write_end) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
  *read_end = Fd(ends[0]);
  *write_end = Fd(ends[1]);
  if (const int error = KeepAboveStdio(read_end); error != 0) return error;
  return KeepAboveStdio(write_end);
}

// /dev/null for reading, close-on-exec, above 2. Returns an errno value, or 0.
int OpenNull(Fd* null) {
  int fd;
  do {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *null = Fd(fd);
  return KeepAboveStdio(null);
}

// A parent may pass on an ignored SIGCHLD through exec; the kernel would
// then reap the child itself and the wait would fail with ECHILD.
int DefaultChildSignal() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGCHLD, &action, nullptr) == 0 ? 0 : errno;
}

// Reads both pipes until each reports end of file: standard output into
// `output`, error output into a buffer that is dropped. Reading both at once
// keeps a child that fills one pipe from blocking. Returns an errno value:
// ENOMEM when `output` could not grow.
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
      if (room.empty()) return ENOMEM;
      const ssize_t n = ::read(fds[i].fd, room.data(), room.size());
      if (n < 0) {
        if (errno == EINTR) continue;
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

// The child's descriptors: `null` on 0 and the pipes' write ends on 1 and
// 2. The originals are close-on-exec and the copies are not, so the child
// holds exactly 0, 1 and 2 of ours.
class FileActions {
 public:
  FileActions(int null, int out, int err) : error_(posix_spawn_file_actions_init(&actions_)) {
    initialised_ = error_ == 0;
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, null, 0);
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

struct Output::Chunk {
  Chunk* next;
  std::size_t capacity;
  std::size_t used;

  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

Output::~Output() {
  while (first_ != nullptr) {
    Chunk* next = first_->next;
    std::free(first_);
    first_ = next;
  }
}

Output::Output(Output&& other) noexcept
    : first_(std::exchange(other.first_, nullptr)), last_(std::exchange(other.last_, nullptr)) {}

Output& Output::operator=(Output&& other) noexcept {
  // `other` frees what this held.
  std::swap(first_, other.first_);
  std::swap(last_, other.last_);
  return *this;
}

void Output::AppendPieces(std::vector<std::string_view>* pieces) const {
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
    if (chunk->used > 0) pieces->emplace_back(chunk->bytes(), chunk->used);
  }
}

std::size_t Output::size() const {
  std::size_t size = 0;
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) size += chunk->used;
  return size;
}

std::span<char> Output::Room() {
  if (last_ == nullptr || last_->used == last_->capacity) {
    // Block sizes are powers of two, header included.
    const std::size_t block = last_ == nullptr
                                  ? kFirstChunk
                                  : std::min((last_->capacity + sizeof(Chunk)) * 2, kLargestChunk);
    // Uninitialised: only the pages that reads fill are ever touched.
    void* memory = std::malloc(block);
    if (memory == nullptr) return {};
    Chunk* chunk = new (memory) Chunk{nullptr, block - sizeof(Chunk), 0};
    (last_ == nullptr ? first_ : last_->next) = chunk;
    last_ = chunk;
  }
  return {last_->bytes() + last_->used, last_->capacity - last_->used};
}

void Output::Grow(std::size_t n) { last_->used += n; }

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
    // strsignal, unlike sigdescr_np, also names the real-time signals.
    std::string message = "signal: " + LowerFirst(::strsignal(WTERMSIG(wait_status)));
    if (WCOREDUMP(wait_status)) message += " (core dumped)";
    return message;
  }
  return "wait status " + std::to_string(wait_status);
}

Result Run(std::string_view name) {
  Result result;
  std::vector<char*> env = ChildEnvironment();
  const Lookup found = FindProgram(name, Value(env, "PATH"));
  if (!found.error.empty()) {
    result.error = found.error;
    return result;
  }
  const auto start_failed = [&](int error) {
    result.error = "fork/exec " + found.path + ": " + ErrorText(error);
    return std::move(result);
  };

  Fd null;
  if (const int error = OpenNull(&null); error != 0) {
    result.error = "open /dev/null: " + ErrorText(error);
    return result;
  }
  Fd out_read, out_write, err_read, err_write;
  if (const int error = OpenPipe(&out_read, &out_write); error != 0) return start_failed(error);
  if (const int error = OpenPipe(&err_read, &err_write); error != 0) return start_failed(error);
  if (const int error = DefaultChildSignal(); error != 0) return start_failed(error);

  const std::string program(name);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid;
  {
    const FileActions actions(null.get(), out_write.get(), err_write.get());
    if (actions.error() != 0) return start_failed(actions.error());
    // posix_spawn reports a failed exec as its result, with the errno.
    const int error =
        posix_spawn(&pid, found.path.c_str(), actions.get(), nullptr, argv, env.data());
    if (error != 0) return start_failed(error);
  }
  // Only the child may hold the write ends, or the reads never see the end.
  null.Close();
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
  result.error = drain_error != 0 ? "read: " + ErrorText(drain_error) : StatusMessage(status);
  return result;
}

}  // namespace launch

#include "launch/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace launch {
namespace {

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

// A parent may pass on an ignored SIGCHLD through exec; the kernel would
// then reap the child itself and the wait would fail with ECHILD.
int DefaultChildSignal() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGCHLD, &action, nullptr) == 0 ? 0 : errno;
}

// A descriptor that becomes readable when `pid` ends; none where the
// kernel (before 5.3) or a sandbox refuses one. Close-on-exec by itself.
Fd OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) return Fd(static_cast<int>(fd));
#endif
  return Fd();
}

// The child's descriptors: `null` on 0 and 2 and the pipe's write end on
// 1. The originals are close-on-exec and the copies are not, so the child
// holds exactly 0, 1 and 2 of ours.
class FileActions {
 public:
  FileActions(int null, int out) : error_(posix_spawn_file_actions_init(&actions_)) {
    initialised_ = error_ == 0;
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, null, 0);
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, out, 1);
    if (error_ == 0) error_ = posix_spawn_file_actions_adddup2(&actions_, null, 2);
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

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int Fd::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::Close() {
  if (fd_ >= 0) ::close(fd_);  // nothing to retry: Linux frees it even on EINTR
  fd_ = -1;
}

int OpenNull(Fd* null) {
  int fd;
  do {
    fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  *null = Fd(fd);
  return KeepAboveStdio(null);
}

int Spawn(const std::string& path, char* const argv[], char* const envp[], int null,
          Child* child) {
  Fd write_end;
  if (const int error = OpenPipe(&child->output, &write_end); error != 0) return error;
  if (const int error = DefaultChildSignal(); error != 0) return error;
  const FileActions actions(null, write_end.get());
  if (actions.error() != 0) return actions.error();
  // posix_spawn reports a failed exec as its result, with the errno.
  if (const int error = posix_spawn(&child->pid, path.c_str(), actions.get(), nullptr, argv, envp);
      error != 0) {
    return error;
  }
  // Even a child that has ended already can be opened: it is not reaped
  // until the wait.
  child->ended = OpenPidfd(child->pid);
  return 0;  // only the child holds the write end now, so reads see its end
}

}  // namespace launch

#ifndef KEZ_LAUNCH_SPAWN_H_
#define KEZ_LAUNCH_SPAWN_H_

#include <sys/types.h>

#include <string>

// Descriptors and the start of a child.

namespace launch {

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }  // -1 when it holds none
  int Release();
  void Close();

 private:
  int fd_ = -1;
};

// Opens /dev/null for reading and writing, close-on-exec, above 2.
// Returns an errno value, or 0.
int OpenNull(Fd* null);

// A child that was started.
struct Child {
  pid_t pid = -1;
  Fd output;  // the read end of its standard output
  // Readable once the child has ended (a pidfd); holds none where the
  // kernel gives no pidfd, and then only the end of `output` tells.
  Fd ended;
};

// Starts `path` with `argv` and `envp`, `null` on its standard input and
// error output and a new pipe on its standard output; it holds no other
// descriptor of ours. SIGCHLD is set to its default action first, so that
// an ignored one inherited from the parent cannot make the child vanish
// before the wait. Returns an error number, or 0 with `child` filled.
int Spawn(const std::string& path, char* const argv[], char* const envp[], int null, Child* child);

}  // namespace launch

#endif  // KEZ_LAUNCH_SPAWN_H_

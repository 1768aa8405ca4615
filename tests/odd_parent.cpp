// Starts a program as an unusual parent would, for the tests: from clean
// signal dispositions and mask, it ignores or blocks the signals it is
// asked to, limits the address space or the stack, or hides /dev, then
// execs the program with the argument vector and environment it was given.
//
// usage: odd_parent [--ignore SIG]... [--block SIG]... [--limit-as BYTES]
//                   [--limit-stack BYTES] [--empty-dev] -- PROGRAM [ARG]...
// Exits 77 when /dev cannot be hidden here (no mount namespace, or a mount
// refused), 2 on other setup errors.

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

[[noreturn]] void Fail(const char* what, int status = 2) {
  std::fprintf(stderr, "odd_parent: %s: %s\n", what, std::strerror(errno));
  std::exit(status);
}

void SetDisposition(int signal, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // SIGKILL, SIGSTOP and glibc's own signals refuse; nothing to reset there.
  ::sigaction(signal, &action, nullptr);
}

void Limit(int resource, const char* value) {
  const rlim_t bytes = std::strtoull(value, nullptr, 10);
  const rlimit limit = {bytes, bytes};
  if (::setrlimit(resource, &limit) != 0) Fail("setrlimit");
}

// A private mount namespace with an empty tmpfs on /dev: nothing of it
// reaches the rest of the system.
void HideDev() {
  if (::unshare(CLONE_NEWNS) != 0) Fail("unshare", 77);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Fail("mount private", 77);
  if (::mount("none", "/dev", "tmpfs", 0, nullptr) != 0) Fail("mount /dev", 77);
}

}  // namespace

int main(int argc, char** argv) {
  for (int signal = 1; signal < NSIG; ++signal) SetDisposition(signal, SIG_DFL);
  sigset_t mask;
  sigemptyset(&mask);

  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const char* option = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "0";
    if (std::strcmp(option, "--ignore") == 0) {
      SetDisposition(std::atoi(value), SIG_IGN);
      ++i;
    } else if (std::strcmp(option, "--block") == 0) {
      sigaddset(&mask, std::atoi(value));
      ++i;
    } else if (std::strcmp(option, "--limit-as") == 0) {
      Limit(RLIMIT_AS, value);
      ++i;
    } else if (std::strcmp(option, "--limit-stack") == 0) {
      Limit(RLIMIT_STACK, value);
      ++i;
    } else if (std::strcmp(option, "--empty-dev") == 0) {
      HideDev();
    } else {
      errno = EINVAL;
      Fail(option);
    }
  }
  if (i + 1 >= argc) {
    errno = EINVAL;
    Fail("no program");
  }
  if (::sigprocmask(SIG_SETMASK, &mask, nullptr) != 0) Fail("sigprocmask");
  ::execve(argv[i + 1], argv + i + 1, environ);
  Fail("execve");
}

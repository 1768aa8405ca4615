// A stand-in for a program that kez starts: prints what it was given.

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::printf("argv %s\n", argv[i]);

  char byte;
  // One byte is enough to tell the cases apart: 0 means end of file, as /dev/null gives, and -1 an
  // error such as a closed descriptor.
  const ssize_t n = read(0, &byte, 1);
  std::printf("stdin %s\n", n == 0 ? "eof" : n > 0 ? "data" : "error");

  char cwd[4096];
  std::printf("cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");

  std::string fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      // Skips "." and "..", and the descriptor that opendir itself holds, which would otherwise be
      // listed as if inherited.
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
      fds += std::string(" ") + entry->d_name;
    }
    closedir(dir);
  }
  std::printf("fds%s\n", fds.c_str());

  // Signals inherited ignored or blocked, by number.
  std::string ignored, blocked;
  sigset_t mask;
  // With a null new set the call only reads the mask, so the first argument has no effect.
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action;
    // Ignored signals stay ignored across exec, while caught ones return to the default, so
    // SIG_IGN here was inherited.
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      ignored.append(" ").append(std::to_string(signal));
    }
    if (sigismember(&mask, signal) == 1) blocked.append(" ").append(std::to_string(signal));
  }
  std::printf("ignored%s\nblocked%s\n", ignored.c_str(), blocked.c_str());

  for (char** entry = environ; *entry != nullptr; ++entry) std::printf("env %s\n", *entry);
  return 0;
}

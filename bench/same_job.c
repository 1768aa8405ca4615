/* The least launcher that does the job of `kez last`: a static program that
   finds `ls` on PATH, starts it with posix_spawn, /dev/null on its input and
   error output and a pipe on its output, reads the pipe until ls has ended
   (a pidfd in the same poll) and the pipe holds no more, waits, and prints
   the output under the same header. Without kez's environment pass,
   messages and chunked gathering (it keeps 1 MiB).
   usage: same_job */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static int Find(char* path, size_t size) {
  const char* rest = getenv("PATH");
  while (rest != NULL && *rest != '\0') {
    size_t length = strcspn(rest, ":");
    if (length > 0 && snprintf(path, size, "%.*s/ls", (int)length, rest) < (int)size &&
        access(path, X_OK) == 0) {
      return 1;
    }
    rest += length + (rest[length] == ':');
  }
  return 0;
}

int main(void) {
  char path[4096];
  if (!Find(path, sizeof path)) return 1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, 0, 2);
  char* child_argv[] = {"ls", NULL};
  pid_t pid;
  if (posix_spawn(&pid, path, &actions, NULL, child_argv, environ) != 0) return 1;
  close(out[1]);
  int ended = (int)syscall(SYS_pidfd_open, pid, 0);

  static char buffer[1 << 20];
  size_t size = 0;
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {ended, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[1].revents != 0) {
      int left = 0;
      ioctl(out[0], FIONREAD, &left);
      while (left > 0) {
        ssize_t n = read(out[0], buffer + size, sizeof buffer - size);
        if (n <= 0) break;
        size += (size_t)n;
        left -= (int)n;
      }
      break;
    }
    ssize_t n = read(out[0], buffer + size, sizeof buffer - size);
    if (n <= 0) break;
    size += (size_t)n;
  }
  int status;
  waitpid(pid, &status, 0);
  if (write(1, "ls\n", 3) < 0 || write(1, buffer, size) < 0 || write(1, "\n", 1) < 0) return 1;
  return 0;
}

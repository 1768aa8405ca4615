/* The least a launcher can do: a static program that starts `ls` with
   posix_spawn, one pipe for its output and /dev/null for its errors, reads
   the pipe to its end with blocking reads, waits, and prints what it got
   under the same header as `kez last`. The reference for how much of the
   cost of `kez last` any launcher pays on this machine.
   usage: spawn_floor LS_PATH */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* child_argv[] = {"ls", NULL};
  pid_t pid;
  if (posix_spawn(&pid, argv[1], &actions, NULL, child_argv, environ) != 0) return 1;
  close(out[1]);

  static char buffer[1 << 20];
  size_t size = 0;
  ssize_t n;
  while (size < sizeof buffer && (n = read(out[0], buffer + size, sizeof buffer - size)) > 0) {
    size += (size_t)n;
  }
  int status;
  waitpid(pid, &status, 0);
  if (write(1, "ls\n", 3) < 0 || write(1, buffer, size) < 0 || write(1, "\n", 1) < 0) return 1;
  return 0;
}

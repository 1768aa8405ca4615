/* Less than a launcher: a static program that starts a program with
   posix_spawn, standard streams inherited, and waits for it. Beside
   spawn_floor.c it shows what starting and waiting for a child costs before
   any pipe is read.
   usage: spawn_wait PROGRAM [ARG...] */
#define _GNU_SOURCE
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  pid_t pid;
  if (posix_spawn(&pid, argv[1], NULL, NULL, argv + 1, environ) != 0) return 1;
  int status;
  return waitpid(pid, &status, 0) < 0;
}

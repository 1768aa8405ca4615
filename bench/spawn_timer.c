/* Times two commands alternately, each run spawned with the same argument
   tail and standard output on /dev/null, and prints the median wall time of
   each and their ratio.

   usage: spawn_timer ROUNDS KIND PROGRAM_A PROGRAM_B PREFIX_A...
     KIND: "small" (a b), "ascii" (about 800 KiB of ASCII) or "cjk" (about
     800 KiB of CJK and emoji). PREFIX_A are words put before the tail for
     PROGRAM_A only (such as "sort"). */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kArgs = 800, kArgSize = 1024 };

static char** Tail(const char* kind, int* count) {
  static const char ascii[] = "The quick brown fox jumps over the lazy dog. ";
  static const char cjk[] =
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xed\x95\x9c\xea\xb5\xad"
      "\xf0\x9f\x98\x80\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x9a\x80";
  char** tail = calloc(kArgs + 1, sizeof *tail);
  if (strcmp(kind, "small") == 0) {
    tail[0] = "a";
    tail[1] = "b";
    *count = 2;
    return tail;
  }
  const char* unit = strcmp(kind, "ascii") == 0 ? ascii : cjk;
  size_t unit_size = strlen(unit);
  for (int i = 0; i < kArgs; ++i) {
    char* arg = malloc(kArgSize + 1);
    size_t n = 0;
    while (n + unit_size <= kArgSize) {
      memcpy(arg + n, unit, unit_size);
      n += unit_size;
    }
    arg[n] = '\0';
    tail[i] = arg;
  }
  *count = kArgs;
  return tail;
}

static double Run(char* const* argv, posix_spawn_file_actions_t* actions) {
  struct timespec start, end;
  pid_t pid;
  int status;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror("posix_spawn");
    exit(1);
  }
  while (waitpid(pid, &status, 0) < 0) {
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  return (double)(end.tv_sec - start.tv_sec) * 1e6 +
         (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

static double Median(double* times, int n) {
  qsort(times, (size_t)n, sizeof *times, Compare);
  return times[n / 2];
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: spawn_timer ROUNDS KIND PROGRAM_A PROGRAM_B PREFIX_A...\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  int tail_count;
  char** tail = Tail(argv[2], &tail_count);
  int prefix_count = argc - 5;

  char** a = calloc((size_t)(1 + prefix_count + tail_count + 1), sizeof *a);
  char** b = calloc((size_t)(1 + tail_count + 1), sizeof *b);
  a[0] = argv[3];
  b[0] = argv[4];
  for (int i = 0; i < prefix_count; ++i) a[1 + i] = argv[5 + i];
  for (int i = 0; i < tail_count; ++i) {
    a[1 + prefix_count + i] = tail[i];
    b[1 + i] = tail[i];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  double* times_a = calloc((size_t)rounds, sizeof(double));
  double* times_b = calloc((size_t)rounds, sizeof(double));
  for (int i = 0; i < 20; ++i) { /* warm the page cache */
    Run(a, &actions);
    Run(b, &actions);
  }
  for (int i = 0; i < rounds; ++i) {
    times_a[i] = Run(a, &actions);
    times_b[i] = Run(b, &actions);
  }
  double median_a = Median(times_a, rounds), median_b = Median(times_b, rounds);
  printf("%-6s %8.1f us %8.1f us  ratio %.3f\n", argv[2], median_a, median_b,
         median_a / median_b);
  return 0;
}

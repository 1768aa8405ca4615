/* Times commands alternately, round after round, each spawned with the same
   argument tail and standard output on /dev/null, and prints the median wall
   time of each in microseconds, one line per command.

   usage: spawn_timer ROUNDS TAIL -- COMMAND... [-- COMMAND...]...
     TAIL: "none", "small" (a b), "ascii" (about 800 KiB of ASCII) or "cjk"
     (about 800 KiB of CJK and emoji), appended to every command. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

/* Builds one argv per command up front, so that the timed part is only the spawn and the wait. The
   tail is made once and its strings are shared by all the argvs; untimed warm-up rounds come next,
   then the timed rounds fill one array per command, which is sorted for its median. */
extern char** environ;

enum { kArgs = 800, kArgSize = 1024, kMaxCommands = 8 };

/* Returns a zeroed array with one slot more than kArgs, so the list ends in NULL however many
   words are set. A kind other than the three compared here gets the CJK text. */
static char** Tail(const char* kind, int* count) {
  static const char ascii[] = "The quick brown fox jumps over the lazy dog. ";
  static const char cjk[] =
      "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xed\x95\x9c\xea\xb5\xad"
      "\xf0\x9f\x98\x80\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x9a\x80";
  char** tail = calloc(kArgs + 1, sizeof *tail);
  *count = 0;
  if (strcmp(kind, "none") == 0) return tail;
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
    /* Only whole units are copied, so no UTF-8 character is cut: the 45-byte ASCII unit fits 22
       times (990 bytes), the 29-byte CJK unit 35 times (1015 bytes). */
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

/* The time runs from before the spawn until the child is reaped, so it covers process start and
   exit. argv[0] must be a path, as posix_spawn does not search PATH. The exit status is not looked
   at. */
static double Run(char* const* argv, posix_spawn_file_actions_t* actions) {
  struct timespec start, end;
  pid_t pid;
  int status;
  clock_gettime(CLOCK_MONOTONIC, &start);
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(1);
  }
  /* A wait interrupted by a signal is begun again. */
  while (waitpid(pid, &status, 0) < 0) {
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  return (double)(end.tv_sec - start.tv_sec) * 1e6 +
         (double)(end.tv_nsec - start.tv_nsec) / 1e3;
}

static int Compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  /* Subtracting and converting to int would make times less than 1 microsecond apart compare
     equal. */
  return (x > y) - (x < y);
}

int main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[3], "--") != 0) {
    fprintf(stderr, "usage: spawn_timer ROUNDS TAIL -- COMMAND... [-- COMMAND...]...\n");
    return 2;
  }
  int rounds = atoi(argv[1]);
  int tail_count;
  char** tail = Tail(argv[2], &tail_count);

  char** commands[kMaxCommands];
  int count = 0;
  for (int i = 3; i < argc && count < kMaxCommands; ++i) {
    if (strcmp(argv[i], "--") != 0) continue;
    int words = 0;
    while (i + 1 + words < argc && strcmp(argv[i + 1 + words], "--") != 0) ++words;
    /* The extra zeroed slot is the NULL that ends argv. */
    char** command = calloc((size_t)(words + tail_count + 1), sizeof *command);
    memcpy(command, argv + i + 1, (size_t)words * sizeof *command);
    memcpy(command + words, tail, (size_t)tail_count * sizeof *command);
    commands[count++] = command;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  double* times[kMaxCommands];
  for (int c = 0; c < count; ++c) times[c] = calloc((size_t)rounds, sizeof(double));
  for (int i = 0; i < 20; ++i) { /* warm the page cache */
    for (int c = 0; c < count; ++c) Run(commands[c], &actions);
  }
  for (int i = 0; i < rounds; ++i) {
    /* Running every command within each round spreads slow changes in machine load over all of
       them. */
    for (int c = 0; c < count; ++c) times[c][i] = Run(commands[c], &actions);
  }
  for (int c = 0; c < count; ++c) {
    qsort(times[c], (size_t)rounds, sizeof(double), Compare);
    /* With an even count this is the upper of the two middle times: index 5 of 10. */
    printf("%.1f\n", times[c][rounds / 2]);
  }
  return 0;
}

/* The floor: a static program that writes its arguments back with one write.
   argv[1..] lie end to end in memory, so one write covers them all. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 0;
  const char* last = argv[argc - 1];
  const char* end = last + strlen(last);
  return write(1, argv[1], (size_t)(end - argv[1])) < 0;
}

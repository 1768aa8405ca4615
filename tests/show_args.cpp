// A stand-in for a program that kez starts: prints what it was given.

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  for (int i = 0; i < argc; ++i) std::printf("argv %s\n", argv[i]);

  char byte;
  const ssize_t n = read(0, &byte, 1);
  std::printf("stdin %s\n", n == 0 ? "eof" : n > 0 ? "data" : "error");

  char cwd[4096];
  std::printf("cwd %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");

  std::string fds;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == dirfd(dir)) continue;
      fds += std::string(" ") + entry->d_name;
    }
    closedir(dir);
  }
  std::printf("fds%s\n", fds.c_str());

  for (char** entry = environ; *entry != nullptr; ++entry) std::printf("env %s\n", *entry);
  return 0;
}

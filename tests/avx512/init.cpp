// The first and only process of the small Linux system that run.sh boots
// under Bochs: it mounts /proc and /dev, says which vector extensions the
// kernel enabled, runs the test program with the arguments in /args, prints
// its exit status on a line of its own and powers the machine off.
//
// Statically linked, so that the initial RAM disk needs no C library.

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kTests = "/tests/kez_test";

void Prepare() {
  ::mkdir("/proc", 0755);
  ::mkdir("/dev", 0755);
  if (::mount("proc", "/proc", "proc", 0, nullptr) != 0) std::perror("init: /proc");
  if (::mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr) != 0) std::perror("init: /dev");
  // The serial line is the only way out: it becomes every standard stream.
  const int serial = ::open("/dev/ttyS0", O_RDWR | O_CLOEXEC);
  if (serial < 0) return;
  for (int fd = 0; fd <= 2; ++fd) ::dup2(serial, fd);
  ::close(serial);
}

// Whether the kernel lets programs use each extension the tests choose
// kernels by: a CPU may have AVX-512 and still not have it enabled.
void ReportExtensions() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::string word;
    std::string found;
    while (words >> word) {
      if (word == "avx2" || word == "avx512f" || word == "avx512bw" || word == "avx512vbmi" ||
          word == "bmi1" || word == "bmi2") {
        found += " " + word;
      }
    }
    std::printf("enabled:%s\n", found.empty() ? " none" : found.c_str());
    return;
  }
}

std::vector<std::string> Arguments() {
  std::vector<std::string> arguments = {kTests};
  std::ifstream file("/args");
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty()) arguments.push_back(line);
  }
  return arguments;
}

int RunTests() {
  std::vector<std::string> arguments = Arguments();
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  char path[] = "PATH=/bin:/usr/bin";
  char home[] = "HOME=/";
  char* envp[] = {path, home, nullptr};
  std::fflush(stdout);
  const pid_t child = ::fork();
  if (child < 0) return 125;
  if (child == 0) {
    ::execve(kTests, argv.data(), envp);
    std::perror("init: exec");
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 125;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main() {
  Prepare();
  ReportExtensions();
  const int status = RunTests();
  std::printf("\ntests exited with status %d\n", status);
  std::fflush(stdout);
  // The serial line sends slower than the machine powers off.
  ::tcdrain(STDOUT_FILENO);
  ::sleep(1);
  ::sync();
  ::reboot(RB_POWER_OFF);
  return 0;
}

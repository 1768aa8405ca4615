#ifndef KEZ_FUZZ_STDOUT_FILE_H_
#define KEZ_FUZZ_STDOUT_FILE_H_

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Standard output pointed for good at a memory file, so that a fuzz target
// can read back what each run printed.
class StdoutFile {
 public:
  StdoutFile() {
    fd_ = ::memfd_create("stdout", MFD_CLOEXEC);
    if (fd_ < 0 || ::dup2(fd_, 1) != 1) std::abort();
  }

  // Empties the file before a run.
  void Clear() {
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
  }

  // What was printed since Clear().
  std::string Read() const {
    struct stat info;
    if (::fstat(fd_, &info) != 0) std::abort();
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    if (::pread(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
      std::abort();
    }
    return text;
  }

 private:
  int fd_;
};

#endif  // KEZ_FUZZ_STDOUT_FILE_H_

/*
 * Points descriptor 1 at a memory file while a callback runs, then restores it and reads the file
 * back. This happens below stdio, so text must have left any stdio buffer before the callback
 * returns.
 */
#include "tests/capture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace capture {
namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::string Stdout(const std::function<void()>& run) {
  const int file = ::memfd_create("stdout", MFD_CLOEXEC);
  Check(file >= 0, "memfd_create");
  // From 3 up, so that the copy cannot take a standard descriptor's number.
  const int saved = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  Check(saved >= 0, "dup");
  Check(::dup2(file, 1) == 1, "dup2");
  run();
  Check(::dup2(saved, 1) == 1, "dup2");
  ::close(saved);

  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // Reads by explicit offset: the writes moved the position that both descriptors share to the
    // end.
    const ssize_t n = ::pread(file, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    Check(n >= 0, "pread");
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    at += n;
  }
  ::close(file);
  return text;
}

}  // namespace capture

#include "output/output.h"

#include <poll.h>
#include <sys/uio.h>

#include <cerrno>
#include <climits>
#include <cstddef>

namespace output {
namespace {

// Sticky, like a stream's error flag: the exit status must report a lost
// print even when later prints succeed.
bool failed = false;

// Waits until descriptor 1 can be written; false if polling fails.
bool AwaitWritable() {
  pollfd fd = {1, POLLOUT, 0};
  while (::poll(&fd, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Writes all of `iov`, at most IOV_MAX pieces, to fd 1, consuming it as
// writev reports progress.
bool WriteAll(std::span<iovec> iov) {
  while (!iov.empty()) {
    const ssize_t written = ::writev(1, iov.data(), static_cast<int>(iov.size()));
    if (written < 0) {
      if (errno == EINTR) continue;
      // Descriptor 1 may have been left non-blocking by whoever shares it:
      // wait until it takes more rather than lose the rest.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && AwaitWritable()) continue;
      return false;
    }
    if (written == 0) return false;  // no progress: give up rather than spin
    auto left = static_cast<std::size_t>(written);
    while (!iov.empty() && left >= iov.front().iov_len) {
      left -= iov.front().iov_len;
      iov = iov.subspan(1);
    }
    if (left > 0) {
      iov.front().iov_base = static_cast<char*>(iov.front().iov_base) + left;
      iov.front().iov_len -= left;
    }
  }
  return true;
}

// Writes the pieces of `runs`, one run after another, in gathering writes
// of up to kBatch pieces each. The batches are on the stack, so that a
// print allocates nothing: a small one, since each page of stack is a
// page fault at start-up, a good part of what a short run costs, and long
// lists need few more writes.
void PrintRuns(std::span<const std::span<const std::string_view>> runs) {
  constexpr std::size_t kBatch = 128;
  static_assert(kBatch <= IOV_MAX);
  iovec batch[kBatch];
  std::size_t count = 0;
  for (std::span<const std::string_view> parts : runs) {
    for (std::string_view part : parts) {
      if (failed) return;
      if (part.empty()) continue;
      batch[count++] = {const_cast<char*>(part.data()), part.size()};
      if (count == kBatch) {
        if (!WriteAll({batch, count})) failed = true;
        count = 0;
      }
    }
  }
  if (count > 0 && !failed && !WriteAll({batch, count})) failed = true;
}

}  // namespace

void Print(std::string_view text) { PrintParts({&text, 1}); }

void PrintParts(std::span<const std::string_view> parts) { PrintRuns({&parts, 1}); }

void PrintFramed(std::string_view head, std::span<const std::string_view> parts,
                 std::string_view tail) {
  const std::span<const std::string_view> runs[] = {{&head, 1}, parts, {&tail, 1}};
  PrintRuns(runs);
}

bool Failed() { return failed; }

}  // namespace output

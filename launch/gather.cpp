#include "launch/gather.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace launch {
namespace {

// Reads at most `most` bytes from `fd` into `output`, once. Returns the
// count read (0 at end of file), or -1 with an errno value in `*error`.
ssize_t ReadOnce(int fd, Output* output, int* error, std::size_t most = SIZE_MAX) {
  const std::span<char> room = output->Room();
  if (room.empty()) {
    *error = ENOMEM;
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(fd, room.data(), std::min(room.size(), most));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = errno;
  } else {
    output->Grow(static_cast<std::size_t>(n));
  }
  return n;
}

// Once the child has ended, everything it wrote is in the pipe: a write
// returns only when its bytes are there. Reads just that much, so that a
// process it left behind, still writing, cannot keep kez here.
int ReadWhatIsLeft(int fd, Output* output) {
  int left = 0;
  if (::ioctl(fd, FIONREAD, &left) != 0) return errno;
  while (left > 0) {
    int error = 0;
    const ssize_t n = ReadOnce(fd, output, &error, static_cast<std::size_t>(left));
    if (n < 0) return error;
    if (n == 0) break;
    left -= static_cast<int>(n);
  }
  return 0;
}

}  // namespace

int Gather(const Child& child, Output* output) {
  pollfd fds[2] = {{child.output.get(), POLLIN, 0}, {child.ended.get(), POLLIN, 0}};
  for (;;) {
    // A negative descriptor (no pidfd) is passed over by poll.
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (fds[1].revents != 0) return ReadWhatIsLeft(fds[0].fd, output);
    if (fds[0].revents != 0) {
      int error = 0;
      const ssize_t n = ReadOnce(fds[0].fd, output, &error);
      if (n < 0) return error;
      if (n == 0) return 0;  // the wait that follows is for the child alone
    }
  }
}

Output::~Output() {
  // The pieces view the blocks from their starts.
  for (std::string_view piece : Pieces()) std::free(const_cast<char*>(piece.data()));
  std::free(pieces_);
}

Output::Output(Output&& other) noexcept
    : pieces_(std::exchange(other.pieces_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      piece_capacity_(std::exchange(other.piece_capacity_, 0)),
      last_(std::exchange(other.last_, nullptr)),
      last_capacity_(std::exchange(other.last_capacity_, 0)) {}

Output& Output::operator=(Output&& other) noexcept {
  // `other` frees what this held.
  std::swap(pieces_, other.pieces_);
  std::swap(count_, other.count_);
  std::swap(piece_capacity_, other.piece_capacity_);
  std::swap(last_, other.last_);
  std::swap(last_capacity_, other.last_capacity_);
  return *this;
}

std::size_t Output::size() const {
  std::size_t size = 0;
  for (std::string_view piece : Pieces()) size += piece.size();
  return size;
}

bool Output::ReservePiece() {
  if (count_ < piece_capacity_) return true;
  const std::size_t capacity = piece_capacity_ == 0 ? 16 : piece_capacity_ * 2;
  // realloc keeps the old list where it cannot grow it.
  void* grown = std::realloc(pieces_, capacity * sizeof(std::string_view));
  if (grown == nullptr) return false;
  pieces_ = static_cast<std::string_view*>(grown);
  piece_capacity_ = capacity;
  return true;
}

std::span<char> Output::Room() {
  if (count_ == 0 || pieces_[count_ - 1].size() == last_capacity_) {
    if (!ReservePiece()) return {};
    const std::size_t block =
        count_ == 0 ? kFirstChunk : std::min(last_capacity_ * 2, kLargestChunk);
    // Uninitialised: only the pages that reads fill are ever touched.
    void* memory = std::malloc(block);
    if (memory == nullptr) return {};
    last_ = static_cast<char*>(memory);
    last_capacity_ = block;
    pieces_[count_++] = {last_, 0};
  }
  const std::size_t used = pieces_[count_ - 1].size();
  return {last_ + used, last_capacity_ - used};
}

void Output::Grow(std::size_t n) {
  std::string_view& last = pieces_[count_ - 1];
  last = {last_, last.size() + n};
}

}  // namespace launch

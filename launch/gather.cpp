#include "launch/gather.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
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

struct Output::Chunk {
  Chunk* next;
  std::size_t capacity;
  std::size_t used;

  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

Output::~Output() {
  while (first_ != nullptr) {
    Chunk* next = first_->next;
    std::free(first_);
    first_ = next;
  }
}

Output::Output(Output&& other) noexcept
    : first_(std::exchange(other.first_, nullptr)), last_(std::exchange(other.last_, nullptr)) {}

Output& Output::operator=(Output&& other) noexcept {
  // `other` frees what this held.
  std::swap(first_, other.first_);
  std::swap(last_, other.last_);
  return *this;
}

void Output::AppendPieces(std::vector<std::string_view>* pieces) const {
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
    if (chunk->used > 0) pieces->emplace_back(chunk->bytes(), chunk->used);
  }
}

std::size_t Output::size() const {
  std::size_t size = 0;
  for (const Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) size += chunk->used;
  return size;
}

std::span<char> Output::Room() {
  if (last_ == nullptr || last_->used == last_->capacity) {
    // Block sizes are powers of two, header included.
    const std::size_t block = last_ == nullptr
                                  ? kFirstChunk
                                  : std::min((last_->capacity + sizeof(Chunk)) * 2, kLargestChunk);
    // Uninitialised: only the pages that reads fill are ever touched.
    void* memory = std::malloc(block);
    if (memory == nullptr) return {};
    Chunk* chunk = new (memory) Chunk{nullptr, block - sizeof(Chunk), 0};
    (last_ == nullptr ? first_ : last_->next) = chunk;
    last_ = chunk;
  }
  return {last_->bytes() + last_->used, last_->capacity - last_->used};
}

void Output::Grow(std::size_t n) { last_->used += n; }

}  // namespace launch

#ifndef KEZ_LAUNCH_LAUNCH_H_
#define KEZ_LAUNCH_LAUNCH_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Runs a program found on PATH and gathers its standard output.

namespace launch {

// A program's standard output, gathered whole in chunks, so that memory
// grows with the output and nothing is copied as it grows.
class Output {
 public:
  // The bytes, in order, as views of the chunks.
  std::vector<std::string_view> Pieces() const;
  std::size_t size() const;

  // Room for the next read: at least one byte, at the end of the last chunk.
  std::span<char> Room();
  // Records that `n` bytes were read into Room().
  void Grow(std::size_t n);

 private:
  // Chunks grow from 64 KiB to 1 MiB: a short listing costs one small
  // allocation from the heap, a long one an allocation per MiB.
  static constexpr std::size_t kFirstChunk = 64 << 10;
  static constexpr std::size_t kLargestChunk = 1 << 20;

  struct Chunk {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t used;
  };
  std::vector<Chunk> chunks_;
};

// What running a program gave.
struct Result {
  Output output;      // what it wrote to standard output, also on failure
  std::string error;  // empty on success, else the message for the failure
};

// Where a bare program name leads on a search path.
struct Lookup {
  std::string path;   // the program's path when found in an absolute directory
  std::string error;  // else the message: not found, or found relative
};

// Looks `name` up in the directories of `search_path` (PATH's value; absent
// or empty finds nothing), in order; an empty entry means ".". The first
// "dir/name" that is not a directory and that this process may execute
// wins; if its directory is not absolute it is not used, and the error says
// it was found relative to the current directory.
Lookup FindProgram(std::string_view name, std::optional<std::string_view> search_path);

// Describes a wait status that is not success: "exit status N", or
// "signal: " and the signal's description, with " (core dumped)" where the
// status says so. Returns "" for exit status 0.
std::string StatusMessage(int wait_status);

// Runs the program `name`, found on PATH, with argv {name}, the caller's
// working directory and environment (a variable set more than once passed
// once, with its last value) and /dev/null as standard input. Its error
// output is read and dropped. Waits for it to end. Success only if it
// started and exited by itself with status 0.
Result Run(std::string_view name);

}  // namespace launch

#endif  // KEZ_LAUNCH_LAUNCH_H_

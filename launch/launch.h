#ifndef KEZ_LAUNCH_LAUNCH_H_
#define KEZ_LAUNCH_LAUNCH_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Runs a program found on PATH and gathers its standard output.

namespace launch {

// A program's standard output, gathered whole in chunks, so that memory
// grows with the output and nothing is copied as it grows. The list of
// chunks grows with them, before each new one: once bytes are in, handing
// them out needs no memory.
class Output {
 public:
  Output() = default;
  ~Output();
  Output(Output&& other) noexcept;
  Output& operator=(Output&& other) noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // The bytes, in order, as views of the chunks; none when empty.
  std::span<const std::string_view> Pieces() const { return {pieces_, count_}; }
  std::size_t size() const;

  // Room for the next read: at least one byte, at the end of the last chunk;
  // empty when there is no memory for another chunk.
  std::span<char> Room();
  // Records that `n` bytes were read into Room().
  void Grow(std::size_t n);

  // Chunks grow from 64 KiB to 1 MiB: a short listing costs one small
  // allocation, a long one an allocation per MiB.
  static constexpr std::size_t kFirstChunk = 64 << 10;
  static constexpr std::size_t kLargestChunk = 1 << 20;

 private:
  // Makes room for one more piece; false when there is no memory for it.
  bool ReservePiece();

  // Blocks from malloc, which reports running out rather than ending kez.
  // Each piece views the used start of a block this owns.
  std::string_view* pieces_ = nullptr;
  std::size_t count_ = 0;
  std::size_t piece_capacity_ = 0;
  char* last_ = nullptr;           // the last block, where reads go
  std::size_t last_capacity_ = 0;  // its size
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
// "signal: " and the C library's description of the signal (real-time ones
// too: "signal: real-time signal 2"), with " (core dumped)" where the status
// says so. Returns "" for exit status 0.
std::string StatusMessage(int wait_status);

// How Run learns that the child has ended.
enum class Ending {
  kPidfd,      // a pidfd, where the kernel gives one; else as below
  kEndOfFile,  // only the end of file of its output
};

// Runs the program `name`, found on PATH, with argv {name}, the caller's
// working directory and /dev/null as standard input and error output (the
// error output is never shown). One environment serves the search and the
// child: the caller's, each variable once at its last value, entries that
// are not "name=value" with a non-empty name dropped. SIGCHLD is set to its
// default action first; all other dispositions and the signal mask reach
// the child unchanged. Returns once the child has ended, with all it wrote,
// even while processes it left behind hold its output open (where the
// kernel has pidfds, Linux 5.3 and later; before, at the output's end of
// file). Success only if it started and exited by itself with status 0.
// Memory running out while gathering stops the reading: the error is
// "read: cannot allocate memory" and the output holds what came before;
// nothing is allocated after that. `ending` is for the tests, which also
// run the way taken where the kernel gives no pidfd.
Result Run(std::string_view name, Ending ending = Ending::kPidfd);

}  // namespace launch

#endif  // KEZ_LAUNCH_LAUNCH_H_

#ifndef KEZ_OUTPUT_OUTPUT_H_
#define KEZ_OUTPUT_OUTPUT_H_

#include <span>
#include <string_view>

// Unbuffered standard output. Each call is one print: its bytes go to file
// descriptor 1 at once and whole, resuming after partial writes and EINTR,
// so nothing waits in a buffer when the process ends.

namespace output {

// Writes `text` to standard output.
void Print(std::string_view text);

// Writes `parts` one after another without joining them into a copy first,
// in gathering writes of up to 128 pieces each.
void PrintParts(std::span<const std::string_view> parts);

// Writes `head`, then `parts`, then `tail`, as PrintParts does.
void PrintFramed(std::string_view head, std::span<const std::string_view> parts,
                 std::string_view tail);

// Returns true iff a write to standard output has failed (ENOSPC, EIO,
// EBADF, EPIPE where SIGPIPE is ignored, ...). After a failure every later
// print is dropped, so what did reach the output is an unbroken prefix.
bool Failed();

}  // namespace output

#endif  // KEZ_OUTPUT_OUTPUT_H_

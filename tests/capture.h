#ifndef KEZ_TESTS_CAPTURE_H_
#define KEZ_TESTS_CAPTURE_H_

#include <functional>
#include <string>

namespace capture {

// Runs `run` with file descriptor 1 pointed at a memory file and returns
// what was written to it; descriptor 1 is restored afterwards.
std::string Stdout(const std::function<void()>& run);

}  // namespace capture

#endif  // KEZ_TESTS_CAPTURE_H_

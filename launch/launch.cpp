// Run: the search, the start, the gathering and the wait, and the messages
// for what failed.

#include "launch/launch.h"

#include <string.h>
#include <sys/wait.h>

#include <cctype>
#include <cerrno>
#include <utility>

#include "launch/environment.h"
#include "launch/gather.h"
#include "launch/spawn.h"

namespace launch {
namespace {

// Messages here begin in lower case, so the C library's texts lose their
// first capital ("No such file" -> "no such file"). A capital followed by
// another starts an acronym and stays ("CPU time limit exceeded").
std::string LowerFirst(const char* text) {
  std::string message = text != nullptr ? text : "unknown";
  if (message.size() > 1 && std::isupper(static_cast<unsigned char>(message[0])) &&
      std::islower(static_cast<unsigned char>(message[1]))) {
    message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
  }
  return message;
}

std::string ErrorText(int error) { return LowerFirst(strerrordesc_np(error)); }

// Waits for `pid` to end; returns its wait status, or -1 with errno set.
int Wait(pid_t pid) {
  int status;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

std::string StatusMessage(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    return code == 0 ? "" : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(wait_status)) {
    // strsignal, unlike sigdescr_np, also names the real-time signals.
    std::string message = "signal: " + LowerFirst(::strsignal(WTERMSIG(wait_status)));
    if (WCOREDUMP(wait_status)) message += " (core dumped)";
    return message;
  }
  return "wait status " + std::to_string(wait_status);
}

Result Run(std::string_view name) {
  Result result;
  std::vector<char*> env = ChildEnvironment();
  const Lookup found = FindProgram(name, Value(env, "PATH"));
  if (!found.error.empty()) {
    result.error = found.error;
    return result;
  }

  Fd null;
  if (const int error = OpenNull(&null); error != 0) {
    result.error = "open /dev/null: " + ErrorText(error);
    return result;
  }
  const std::string program(name);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Child child;
  if (const int error = Spawn(found.path, argv, env.data(), null.get(), &child); error != 0) {
    result.error = "fork/exec " + found.path + ": " + ErrorText(error);
    return result;
  }
  null.Close();

  const int gather_error = Gather(child, &result.output);
  // Were reading cut short, a child still writing gets EPIPE rather than
  // blocking the wait below forever; so does anything it left behind.
  child.output.Close();
  const int status = Wait(child.pid);
  if (status < 0) {
    result.error = "wait: " + ErrorText(errno);
  } else if (gather_error != 0) {
    result.error = "read: " + ErrorText(gather_error);
  } else {
    result.error = StatusMessage(status);
  }
  return result;
}

}  // namespace launch

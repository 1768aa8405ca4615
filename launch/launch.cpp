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

// Longer than any message but those that name a path.
constexpr std::size_t kMessageRoom = 128;

// Messages here begin in lower case, so the C library's texts lose their
// first capital ("No such file" -> "no such file"). A capital followed by
// another starts an acronym and stays ("CPU time limit exceeded"). Appends
// `text` so lowered to `message`; within its capacity, nothing is allocated.
void AppendLowered(std::string* message, const char* text) {
  const std::string_view from = text != nullptr ? text : "unknown";
  const std::size_t at = message->size();
  message->append(from);
  if (from.size() > 1 && std::isupper(static_cast<unsigned char>(from[0])) &&
      std::islower(static_cast<unsigned char>(from[1]))) {
    (*message)[at] = static_cast<char>(std::tolower(static_cast<unsigned char>(from[0])));
  }
}

// Sets `message` to `context`, ": " and the text for the errno value `error`.
void SetError(std::string* message, std::string_view context, int error) {
  message->assign(context).append(": ");
  AppendLowered(message, strerrordesc_np(error));
}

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
    std::string message = "signal: ";
    AppendLowered(&message, ::strsignal(WTERMSIG(wait_status)));
    if (WCOREDUMP(wait_status)) message += " (core dumped)";
    return message;
  }
  return "wait status " + std::to_string(wait_status);
}

Result Run(std::string_view name, Ending ending) {
  Result result;
  // Room for the message of any failure, taken before anything is read: a
  // read that ran out of memory must be reported without more.
  result.error.reserve(kMessageRoom);
  std::vector<char*> env = ChildEnvironment();
  const Lookup found = FindProgram(name, Value(env, "PATH"));
  if (!found.error.empty()) {
    result.error = found.error;
    return result;
  }

  Fd null;
  if (const int error = OpenNull(&null); error != 0) {
    SetError(&result.error, "open /dev/null", error);
    return result;
  }
  const std::string program(name);
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  Child child;
  if (const int error = Spawn(found.path, argv, env.data(), null.get(), &child); error != 0) {
    SetError(&result.error, "fork/exec " + found.path, error);
    return result;
  }
  null.Close();
  if (ending == Ending::kEndOfFile) child.ended.Close();

  const int gather_error = Gather(child, &result.output);
  // Were reading cut short, a child still writing gets EPIPE rather than
  // blocking the wait below forever; so does anything it left behind.
  child.output.Close();
  const int status = Wait(child.pid);
  if (status < 0) {
    SetError(&result.error, "wait", errno);
  } else if (gather_error != 0) {
    SetError(&result.error, "read", gather_error);
  } else {
    result.error = StatusMessage(status);
  }
  return result;
}

}  // namespace launch

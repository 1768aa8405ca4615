// FindProgram: the search of PATH.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <utility>

#include "launch/launch.h"

namespace launch {
namespace {

// Walks the colon-separated entries of the search path from left to right and lets the first
// executable match decide, giving either its path or an error text, never both.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
  // AT_EACCESS tests the effective user and group, which exec goes by, not the real ones.
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

}  // namespace

Lookup FindProgram(std::string_view name, std::optional<std::string_view> search_path) {
  const auto failed = [name](std::string_view why) {
    return Lookup{"", "exec: \"" + std::string(name) + "\": " + std::string(why)};
  };
  constexpr std::string_view kNotFound = "executable file not found in $PATH";
  if (!search_path || search_path->empty()) return failed(kNotFound);
  for (std::string_view rest = *search_path;;) {
    const std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    if (dir.empty()) dir = ".";
    std::string candidate = std::string(dir) + "/" + std::string(name);
    if (IsExecutableFile(candidate)) {
      // A relative match ends the search as a failure: with ".:/bin", an ls in the working
      // directory gives the error even if /bin/ls exists.
      if (dir.front() != '/') {
        return failed("cannot run executable found relative to current directory");
      }
      return {std::move(candidate), ""};
    }
    if (colon == std::string_view::npos) break;
    rest = rest.substr(colon + 1);  // "a:" ends in one more, empty, entry
  }
  return failed(kNotFound);
}

}  // namespace launch

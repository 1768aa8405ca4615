#include "launch/environment.h"

#include <unistd.h>

#include <cstddef>
#include <unordered_map>

namespace launch {
namespace {

// The name of a "name=value" entry, or "" when it is not one.
std::string_view VariableName(std::string_view entry) {
  const std::size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(0, equals);
}

}  // namespace

// execve lets a parent pass anything, so entries with no '=' or an empty
// name are dropped rather than taken as settings.
std::vector<char*> ChildEnvironment() {
  std::vector<char*> entries;
  std::unordered_map<std::string_view, std::size_t> last;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view name = VariableName(*entry);
    if (name.empty()) continue;
    last[name] = entries.size();
    entries.push_back(*entry);
  }
  std::vector<char*> unique;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (last[VariableName(entries[i])] == i) unique.push_back(entries[i]);
  }
  unique.push_back(nullptr);
  return unique;
}

std::optional<std::string_view> Value(const std::vector<char*>& env, std::string_view name) {
  for (const char* entry : env) {
    if (entry != nullptr && VariableName(entry) == name) {
      return std::string_view(entry).substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace launch

#ifndef KEZ_LAUNCH_ENVIRONMENT_H_
#define KEZ_LAUNCH_ENVIRONMENT_H_

#include <optional>
#include <string_view>
#include <vector>

// The environment a child is given, and the values read from it.

namespace launch {

// The caller's environment for a child, null-terminated: each variable
// once, at its last value and place. Entries that are not "name=value"
// with a non-empty name are dropped. The strings are the caller's own.
std::vector<char*> ChildEnvironment();

// The value of `name` in `env`, which holds each name once; absent when
// `env` has no such variable.
std::optional<std::string_view> Value(const std::vector<char*>& env, std::string_view name);

}  // namespace launch

#endif  // KEZ_LAUNCH_ENVIRONMENT_H_

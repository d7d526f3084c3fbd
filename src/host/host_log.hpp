#pragma once
// What the host layer's files share: diagnostic lines go to standard error
// at once, and on/off switches read from the environment.

#include <cstdio>

#include "platform/environment.hpp"

namespace velmora::host_detail {

template <typename... Args> void log_line(const char* format, Args... args) {
  std::fprintf(stderr, format, args...);
  std::fflush(stderr);
}

// Set, non-empty and not starting with '0'.
inline bool env_switch_on(const char* name) {
  const auto value = platform::get_environment(name);
  return value && !value->empty() && (*value)[0] != '0';
}

} // namespace velmora::host_detail

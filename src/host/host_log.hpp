#pragma once
// What the host layer's files share: diagnostic lines go to standard error
// at once.

#include <cstdio>

namespace velmora::host_detail {

template <typename... Args> void log_line(const char* format, Args... args) {
  std::fprintf(stderr, format, args...);
  std::fflush(stderr);
}

} // namespace velmora::host_detail

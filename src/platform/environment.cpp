/*
 * Reads and sets variables of the process environment; values are returned as copies, so a later
 * change can't alter what a caller holds.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace velmora::platform {

std::optional<std::string> get_environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

bool set_environment(const char* name, const char* value) {
#ifdef _WIN32
  return _putenv_s(name, value) == 0;
#else
  return setenv(name, value, 1) == 0;
#endif
}

} // namespace velmora::platform

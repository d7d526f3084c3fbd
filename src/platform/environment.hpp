#pragma once

#include <optional>
#include <string>

namespace velmora::platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> get_environment(const char* name);

// Sets (and overwrites) a variable of this process; false when refused.
bool set_environment(const char* name, const char* value);

} // namespace velmora::platform

#pragma once
// The rules an environment switch is read by. Every variable the program
// takes from its environment is read through one of these, once, by the
// start-up reader.

#include <optional>
#include <string>

namespace velmora {

// Set, non-empty and not starting with '0' is on; set but empty or starting
// with '0' is off; unset is nothing (the earlier layers stand).
std::optional<bool> env_truthy(const char* name);
// Set and not starting with '0' (an empty value is on); unset is nothing.
std::optional<bool> env_not_zero(const char* name);
// Set and starting with '1'; unset is nothing.
std::optional<bool> env_is_one(const char* name);
// Set and anything but exactly "0" (an empty value is on); unset is nothing.
std::optional<bool> env_not_exactly_zero(const char* name);
// The value when set and not empty.
std::optional<std::string> env_non_empty(const char* name);
// The value when set, even when empty.
std::optional<std::string> env_set(const char* name);

} // namespace velmora

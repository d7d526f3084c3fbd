/*
 * Looks up one variable per call and reduces its text to yes, no or nothing, so that unset stays
 * distinct from off and the caller can apply its own default.
 */
#include "launch/environment_rules.hpp"

#include "platform/environment.hpp"

namespace velmora {

namespace {

// Only the first character counts: "01" and "0x1" are zero too. An empty value is not, so
// env_truthy tests for that itself.
bool starts_with_zero(const std::string& value) { return !value.empty() && value.front() == '0'; }

} // namespace

std::optional<bool> env_truthy(const char* name) {
  const auto value = platform::get_environment(name);
  if (!value) {
    return std::nullopt;
  }
  return !value->empty() && !starts_with_zero(*value);
}

std::optional<bool> env_not_zero(const char* name) {
  const auto value = platform::get_environment(name);
  if (!value) {
    return std::nullopt;
  }
  return !starts_with_zero(*value);
}

std::optional<bool> env_is_one(const char* name) {
  const auto value = platform::get_environment(name);
  if (!value) {
    return std::nullopt;
  }
  return !value->empty() && value->front() == '1';
}

std::optional<bool> env_not_exactly_zero(const char* name) {
  const auto value = platform::get_environment(name);
  if (!value) {
    return std::nullopt;
  }
  // The whole text is compared, so "00" is on here but off under env_not_zero.
  return *value != "0";
}

std::optional<std::string> env_non_empty(const char* name) {
  auto value = platform::get_environment(name);
  if (!value || value->empty()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> env_set(const char* name) { return platform::get_environment(name); }

} // namespace velmora

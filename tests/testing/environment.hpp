#pragma once
// Setting and clearing environment variables from tests, on POSIX and on
// Windows alike.

#include <cstdlib>
#include <optional>
#include <string>

namespace velmora::test {

inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  ::setenv(name, value, 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, ""); // an empty value removes it
#else
  ::unsetenv(name);
#endif
}

// One variable set (or, with nullopt, unset) for the life of the object,
// then put back as it was.
class ScopedEnv {
public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      set_env(name_, value->c_str());
    } else {
      unset_env(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

} // namespace velmora::test

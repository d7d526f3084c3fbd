#pragma once
// Setting and clearing environment variables from tests, on POSIX and on
// Windows alike.

#include <cstdlib>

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

// An environment variable set for the life of the object, then removed.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : name_(name) { set_env(name, value); }
  ~ScopedEnv() { unset_env(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
};

} // namespace velmora::test

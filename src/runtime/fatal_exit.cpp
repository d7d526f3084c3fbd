#include "runtime/fatal_exit.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velmora {

namespace {

std::function<void()>& fatal_exit_hook() {
  static std::function<void()> hook;
  return hook;
}

} // namespace

void set_fatal_exit_hook(std::function<void()> hook) { fatal_exit_hook() = std::move(hook); }

void runtime_fatal_exit() {
  std::fflush(stderr);
  // Taken out before it runs, so a fatal condition within it ends at once.
  const std::function<void()> hook = std::exchange(fatal_exit_hook(), nullptr);
  if (hook) {
    hook();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::abort();
}

} // namespace velmora

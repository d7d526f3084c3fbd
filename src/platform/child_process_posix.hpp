#pragma once
// Starting helper programs on POSIX systems (the desktop's file chooser,
// the font matcher) without a shell, and finding them on PATH.

#include <optional>
#include <string>
#include <vector>

namespace velmora::platform {

struct ProcessOutput {
  int exit_code = -1;
  std::string text;
};

// True when an executable of that name is found on PATH.
bool find_on_path(const std::string& program);

// Runs argv[0] (looked up on PATH) without a shell and collects its
// standard output. Nothing when it could not be started.
std::optional<ProcessOutput> run_and_capture(const std::vector<std::string>& args);

} // namespace velmora::platform

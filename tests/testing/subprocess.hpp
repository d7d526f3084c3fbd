#pragma once
// Runs a program as a child process with a chosen argv[0], working folder
// and environment, and collects its output.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

struct ProcessRun {
  std::string executable;                                // file to execute
  std::vector<std::string> args;                         // argv, including argv[0]
  std::string working_dir;                               // empty: inherit
  std::map<std::string, std::optional<std::string>> env; // value, or nothing to unset
};

// Called once the child runs, with its process id and the file its
// standard output goes to (to wait for a line, or to signal it).
using WhileRunning = std::function<void(int pid, const std::string& out_path)>;

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Standard input is /dev/null.
ProcessResult run_process(const ProcessRun& run, const WhileRunning& while_running = {});

} // namespace velmora::test

#pragma once
// Runs a program as a child process with a chosen argv[0], working folder
// and environment, and collects its output.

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

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Standard input is /dev/null.
ProcessResult run_process(const ProcessRun& run);

} // namespace velmora::test

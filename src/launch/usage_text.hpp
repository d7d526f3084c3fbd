#pragma once
// What --help and --version print for each program.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Every option of tessaly, one line each, grouped as in the README.
const char* tessaly_usage();
// Every option of velmora-run, one line each.
const char* velmora_run_usage();
// "NAME VERSION".
std::string version_line(std::string_view program);

// Whether the arguments ask for help (--help, -h) or the version
// (--version); the value of a value-taking option is never taken for one.
enum class InfoRequest { None, Help, Version };
InfoRequest info_request(int argc, const char* const* argv, bool (*takes_value)(std::string_view option));

// When the arguments ask for help or the version, prints `usage` or
// `program`'s version line and gives the exit status; nothing otherwise.
std::optional<int> answer_info_request(int argc, const char* const* argv,
                                       bool (*takes_value)(std::string_view option), std::string_view program,
                                       const char* usage);

} // namespace velmora

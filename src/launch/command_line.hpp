#pragma once
// The command-line grammar.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "launch/launch_options.hpp"

namespace velmora {

struct CliValueFlag {
  const char* text;
  std::size_t length;
};

// Every option that takes a value. The pre-scan and the parser's value
// fetch both consult it.
extern const std::array<CliValueFlag, 24> kCliValueFlags;

bool is_cli_value_flag(std::string_view option);

// Finds the configuration file path before the configuration is read:
// "--config PATH", or the last bare argument.
void pre_scan_config(int argc, const char* const* argv, LaunchOptions& options);

// Walks the arguments, handing out option values.
class ArgCursor {
public:
  ArgCursor(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  bool done() const { return index_ >= argc_; }
  std::string_view next() { return argv_[index_++]; }

  // The value of a value-taking option: the next argument, whatever it
  // looks like. Nothing (with `error` set) when the option is not a value
  // flag or no argument follows.
  std::optional<std::string_view> fetch_value(std::string_view option, std::string& error);

private:
  int argc_;
  const char* const* argv_;
  int index_ = 1;
};

// The BIOS backend and boot switches (--bios-hle, --no-bios-hle,
// --bios-hle-keep-intro, --bios-skip-intro, --no-bios-skip-intro); false
// when `arg` is none of them.
bool apply_bios_switch(std::string_view arg, LaunchOptions& options);

// Applies every option. On failure stores one error text and returns false.
bool parse_command_line(int argc, const char* const* argv, LaunchOptions& options, std::string& error);

} // namespace velmora

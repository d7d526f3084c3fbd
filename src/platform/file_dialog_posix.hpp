#pragma once
// Pieces of the POSIX file chooser, exposed for tests.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_dialog.hpp"

namespace velmora::platform {

struct ProcessOutput {
  int exit_code = -1;
  std::string text;
};

// True when an executable of that name is found on PATH.
bool find_on_path(const std::string& program);

// The argument vector that runs zenity's file selection for the request.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);

// Prompts on `out` and reads one path from `in`; nothing when the line is
// empty or the input ended.
std::optional<std::string> ask_on_terminal(const FileDialogRequest& request, std::istream& in,
                                           std::ostream& out);

} // namespace velmora::platform

#pragma once
// Pieces of the POSIX file chooser, exposed for tests.

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/child_process_posix.hpp"
#include "platform/file_dialog.hpp"

namespace velmora::platform {

// The argument vector that runs zenity's file selection for the request.
std::vector<std::string> zenity_arguments(const FileDialogRequest& request);

// Prompts on `out` and reads one path from `in`; nothing when the line is
// empty or the input ended.
std::optional<std::string> ask_on_terminal(const FileDialogRequest& request, std::istream& in,
                                           std::ostream& out);

} // namespace velmora::platform

#pragma once
// The debug server's command table: one response line for one request
// line, the command named by the request's "cmd" member.

#include <string>
#include <string_view>

#include "debug/debug_operations.hpp"

namespace velmora {

inline constexpr std::uint64_t kMaxRunFrames = 1000000;

// `quit` is set by the quit command.
std::string debug_response(std::string_view line, const DebugMachine& machine, const DebugOperations& ops,
                           bool& quit);

} // namespace velmora

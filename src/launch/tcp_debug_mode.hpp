#pragma once
// The TCP debug mode: the guest runs on a core thread, frame by frame, and
// the debug server on the calling thread drives and reads it until a
// client sends quit.

#include <optional>

#include "launch/memory_trace.hpp"
#include "launch/session.hpp"

namespace velmora {

class SavestateServices;

// Serves on 127.0.0.1:`port`; when the server returns the core thread
// ends and the battery save is flushed. Exit code 1 when the server could
// not listen or the flush failed. `memory_trace`, when asked for, gets a
// line per changed byte after each frame.
int run_tcp_debug_mode(Machine& machine, int port, SavestateServices& savestates,
                       const std::optional<MemoryTraceSettings>& memory_trace);

// One frame of the debug mode's core thread: guest steps until a VBlank
// started and was handed off, at most 2,000,000 steps; false when no VBlank
// came.
bool run_debug_frame(Machine& machine);

} // namespace velmora

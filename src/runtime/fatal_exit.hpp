#pragma once
// The end of the process on a fatal guest condition (an instruction the
// interpreter cannot run, runaway nesting). The host gets one last call to
// keep what must not be lost, the battery save above all, before the abort.

#include <functional>

namespace velmora {

// Replaces the last call; an empty one removes it.
void set_fatal_exit_hook(std::function<void()> hook);

// Runs the hook once (a fatal condition inside it does not run it again),
// flushes the standard streams and aborts.
[[noreturn]] void runtime_fatal_exit();

} // namespace velmora

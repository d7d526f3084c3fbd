#pragma once
// velmora-run: runs any GBA ROM on the same machine, start-up and frame
// loop as the player's program, without the release check or game layer.

#include "launch/startup_environment.hpp"

namespace velmora {

// Runs with the environment the start-up read; the result is the exit code.
int developer_run(int argc, const char* const* argv, const StartupEnvironment& env);

// The process entry: reads the environment and runs.
int developer_entry(int argc, const char* const* argv);

} // namespace velmora

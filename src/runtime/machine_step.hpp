#pragma once
// One host-visible step of the machine.

namespace velmora {

// Runs one guest instruction, or, while the CPU is halted, moves the clock
// to the next hardware event (at most one frame's worth of cycles).
bool machine_step();

} // namespace velmora

#pragma once
// One host-visible step of the machine.

#include <cstdint>

namespace velmora {

// Runs one guest instruction, or, while the CPU is halted, moves the clock
// to the next hardware event (at most one frame's worth of cycles). At a
// step-in site the step is first offered to the step-in hook.
bool machine_step();

// Runs up to `max_steps` steps with exactly the effect of that many
// machine_step calls, and returns how many ran. It returns early after the
// step in which a VBlank started, the picture unit's frame counter moved, a
// stop was requested or the battery save became dirty, so the caller can
// act on those as it would after a single step.
std::uint64_t machine_run(std::uint64_t max_steps);

// Steps (at most `max_steps`) until the hand-off of the VBlank that just
// started is behind, so that a savestate taken now resumes exactly like the
// run it came from; returns the steps run.
std::uint64_t machine_run_past_vblank_hand_off(std::uint64_t max_steps);

} // namespace velmora

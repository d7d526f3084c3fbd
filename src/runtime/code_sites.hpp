#pragma once
// Guest code addresses where the host steps in. The interpreter learns of
// them when it decodes an instruction, so an address that is not watched
// costs nothing per instruction.
//
// - A step-in site is offered to the step-in hook before its instruction
//   runs (between guest instructions, from machine_step); the hook may run
//   the step itself. Sites must lie in ROM or RAM.
// - A load site makes the instruction there read through the runtime
//   access functions, so the bus-read hooks see (and may replace) its
//   values; other loads from RAM and ROM take direct paths the hooks do not
//   see.

#include <cstdint>

namespace velmora {

enum CodeSiteFlag : std::uint8_t {
  kSiteStepIn = 1 << 0,
  kSiteLoad = 1 << 1,
};

// Adds `flags` to the site at `address` (Thumb and ARM alike).
void runtime_watch_code_site(std::uint32_t address, std::uint8_t flags);
// Takes `flags` off the site at `address`; a site left without flags goes.
void runtime_unwatch_code_site(std::uint32_t address, std::uint8_t flags);
void runtime_clear_code_sites();
// The flags of the site at `address`, 0 when it is not watched.
std::uint8_t runtime_code_site_flags(std::uint32_t address);

// Called by machine_step before the instruction at a step-in site; returns
// true when it ran the step (and charged its cycles) itself.
using StepInHook = bool (*)(std::uint32_t pc);
void runtime_set_step_in_hook(StepInHook hook);
StepInHook runtime_step_in_hook();

// Called before every interpreted instruction while installed (traces,
// samplers). With an observer the machine runs one instruction per step.
using InstructionObserver = void (*)();
void runtime_set_instruction_observer(InstructionObserver observer);
InstructionObserver runtime_instruction_observer();

} // namespace velmora

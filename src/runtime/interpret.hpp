#pragma once
// Runs guest instructions on the machine through the interpreter.

#include <cstdint>

#include "runtime/yield.hpp"

namespace velmora {

enum class InterpretStatus : std::uint8_t {
  NoBus,    // no machine is active; nothing ran
  Yielded,  // execution must pause before this instruction
  Executed, // one instruction ran (and its cycles were charged)
};

// Executes the instruction at g_cpu.R[15] on the active bus.
InterpretStatus interpret_one();

// Executes up to `budget` instructions as that many interpret_one calls
// would, without the per-instruction checks that cannot change between
// hardware events: it returns after the first instruction that reached a
// deadline, touched the I/O page, changed the CPSR or entered an interrupt,
// before a step-in site, or when the budget is spent. The caller makes sure
// runtime_runs_freely().
// `last_start` receives the clock before the last instruction. Returns the
// number executed (0 only before a step-in site).
std::uint64_t run_instructions(std::uint64_t budget, std::uint64_t* last_start);

// Whether run_instructions may run now: a bus, no HALT, no yield rule that
// applies before the next event, no instruction observer and no trace that
// must see every instruction.
bool runtime_runs_freely();

// Up to `budget` interpret_one calls' worth of work: a run of instructions
// when nothing needs checking between them, else one interpret_one call.
// Returns the number of calls it stands for.
std::uint64_t interpret_some(std::uint64_t budget);

// Forgets the prefetched instructions (a new machine state was loaded).
void interpret_flush_prefetch();

} // namespace velmora

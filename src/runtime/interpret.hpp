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

// Forgets the prefetched instructions (a new machine state was loaded).
void interpret_flush_prefetch();

} // namespace velmora

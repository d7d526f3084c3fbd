#pragma once
// Runs one decoded instruction against the interpreter state and a bus.

#include <cstdint>

#include "armv4t/bus.hpp"
#include "armv4t/cpu_state.hpp"
#include "armv4t/insn.hpp"

namespace armv4t {

// Executes `insn` (whose address is s.R[15]) on `s` and stores the
// instruction's CPU cycles in `*cycles`; R15 is left at the next
// instruction. On SoftwareInterrupt, Undefined and NotImplemented the state
// is left unchanged.
StepResult execute(CpuState& s, Bus& bus, const DecodedInsn& insn, std::uint32_t* cycles);

// The value a single-transfer load of `kind` reads at `addr` (unaligned
// words rotate, odd signed halfwords load a byte, the save chip's 8-bit
// bus repeats its byte), and the matching store.
std::uint32_t load_value(Bus& bus, InsnKind kind, std::uint32_t addr);
void store_value(Bus& bus, InsnKind kind, std::uint32_t addr, std::uint32_t value);

// SWP and SWPB's memory work: the old value at `addr` (a word rotated as a
// load rotates it), replaced by `stored`.
std::uint32_t swap_memory(Bus& bus, bool byte, std::uint32_t addr, std::uint32_t stored);

// Cycles of the multiplier array: 1-4 by how many leading bytes of the
// operand are all zeros (or, for signed multiplies, all ones).
std::uint32_t multiplier_cycles(std::uint32_t rs, bool is_signed);

// Fetches, decodes and executes the instruction at s.R[15].
StepResult step(CpuState& s, Bus& bus, std::uint32_t* cycles);

} // namespace armv4t

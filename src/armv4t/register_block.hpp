#pragma once
// The CPU state as the 180-byte register block of a snapshot: R0-R15, CPSR,
// the six banked R13, R14 and SPSR, then the User and FIQ R8-R12, each a
// little-endian u32.

#include <cstddef>
#include <cstdint>

#include "armv4t/cpu_state.hpp"

namespace armv4t {

inline constexpr std::size_t kRegisterBlockSize = 180;

void write_register_block(const CpuState& cpu, std::uint8_t* out);
CpuState read_register_block(const std::uint8_t* in);

} // namespace armv4t

#pragma once
// BIOS services and the two CPU start states.
//
// With the HLE backend a set of software interrupts is served natively on
// the guest registers and memory; every other number, and every number with
// the LLE backend, runs the BIOS's own code.

#include <cstdint>

namespace velmora {

enum BiosBackend : int { kBiosLle = 0, kBiosHle = 1 };

// A native service stops once its work would have kept the BIOS busy for
// this many cycles (about a second of guest time): more than decompressing
// into all of the console's work RAM takes (a quarter MiB of literal LZ77
// data is about 8.6 million), while a call with an absurd length cannot
// hold the host.
inline constexpr std::uint32_t kBiosServiceCycleBudget = 1u << 24;

void set_bios_backend(int mode);
int bios_backend();
const char* bios_backend_name(int mode);

// The real reset: Supervisor mode at the BIOS reset vector.
void boot_reset();
// Skips the BIOS intro: System mode at `entry` with interrupts enabled.
void boot_direct(std::uint32_t entry = 0x08000000);

// Serves SWI `number` natively; false when the BIOS code must run it.
bool hle_swi(std::uint32_t number);

} // namespace velmora

#pragma once
// The AI node lookup run natively: a walk of one of the game's two singly
// linked lists in live memory for the node with a 16-bit key, leaving the
// registers exactly as the guest routine leaves them.

#include <cstdint>

#include "armv4t/cpu_state.hpp"
#include "game/native_records.hpp"

namespace velmora {

inline constexpr std::uint32_t kGuestAiLookup = 0x08006820; // ARM
inline constexpr std::uint32_t kAiListHeads = 0x03006C70;   // + 8 * list: the head (u32)
inline constexpr std::uint32_t kAiMaxNodes = 1024;

// False, with nothing changed, when the entry is not the routine's or a
// pointer in the list is not one the walk can follow safely.
bool try_native_ai(const NativeMemory& live, const armv4t::CpuState& entry, NativeResult& out);

} // namespace velmora

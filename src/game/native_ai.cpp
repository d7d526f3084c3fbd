/*
 * Follows one of the guest's lists directly in live memory, only reading it. The local register
 * array mirrors what the routine leaves at each step, and `out` is filled only after the walk has
 * ended normally, so a false return leaves it untouched.
 */
#include "game/native_ai.hpp"

#include <cstring>

#include "game/guest_memory.hpp"

namespace velmora {

namespace {

using u32 = std::uint32_t;

constexpr u32 kNzcvt =
    armv4t::CPSR_N_BIT | armv4t::CPSR_Z_BIT | armv4t::CPSR_C_BIT | armv4t::CPSR_V_BIT | armv4t::CPSR_T_BIT;
constexpr u32 kLastNode = 0x0203FFE8; // a node's key at +8 stays inside EWRAM

// Comparing with the region size less `size` keeps the whole access inside and cannot wrap.
const std::uint8_t* ram_at(const NativeMemory& live, u32 addr, u32 size) {
  if (live.ewram != nullptr && addr >= kGuestEwramBase && addr - kGuestEwramBase <= kNativeEwramSize - size) {
    return live.ewram + (addr - kGuestEwramBase);
  }
  if (live.iwram != nullptr && addr >= kGuestIwramBase && addr - kGuestIwramBase <= kNativeIwramSize - size) {
    return live.iwram + (addr - kGuestIwramBase);
  }
  return nullptr;
}

} // namespace

bool try_native_ai(const NativeMemory& live, const armv4t::CpuState& entry, NativeResult& out) {
  if (entry.R[15] != kGuestAiLookup || (entry.cpsr & armv4t::CPSR_T_BIT) != 0 || entry.R[1] > 1 ||
      live.ewram == nullptr) {
    return false;
  }
  u32 r[16];
  std::memcpy(r, entry.R, sizeof r);
  r[3] = kAiListHeads;
  const std::uint8_t* head = ram_at(live, kAiListHeads + 8 * r[1], 4);
  if (head == nullptr) {
    return false;
  }
  r[1] = native_load(head, 4);
  std::uint64_t nodes = 0;
  // An empty list returns before the key is read, so R0 need not be a valid pointer and R2 and R12
  // keep their entry values.
  if (r[1] == 0) {
    r[0] = 0;
  } else {
    r[12] = 0xFFFFFFFF;
    const std::uint8_t* key_at = (r[0] & 1) == 0 ? ram_at(live, r[0], 2) : nullptr;
    if (key_at == nullptr) {
      return false;
    }
    const u32 key = native_load(key_at, 2);
    r[0] = key;
    for (;;) {
      const u32 node = r[1];
      // Runs before the node is dereferenced; a looping list is given up at node 1,025.
      if ((node & 3) != 0 || node < kGuestEwramBase || node > kLastNode || ++nodes > kAiMaxNodes) {
        return false;
      }
      const std::uint8_t* p = live.ewram + (node - kGuestEwramBase);
      r[3] = native_load(p + 8, 2);
      r[2] = native_load(p, 4);
      if (r[3] == key) {
        r[0] = node;
        break;
      }
      // R1 advances only on a mismatch, so a hit leaves it on the found node.
      r[1] = r[2];
      if (r[2] == 0) {
        r[0] = 0;
        break;
      }
    }
  }
  r[15] = entry.R[14] & ~1u;
  std::memcpy(out.r, r, sizeof out.r);
  out.cpsr = (entry.cpsr & ~kNzcvt) | armv4t::CPSR_Z_BIT | armv4t::CPSR_C_BIT |
             ((entry.R[14] & 1) ? armv4t::CPSR_T_BIT : 0);
  out.writes = nullptr;
  out.bytes = 0;
  out.nodes = nodes;
  return true;
}

} // namespace velmora

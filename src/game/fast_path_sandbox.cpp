/*
 * Runs one guest routine to its end on private copies of the two RAMs and hands back the
 * registers, flags and an ordered list of stores. try_fast_path checks the entry state, refreshes
 * the copies and calls run, which fetches through decoded and lets the interpreter call back into
 * the read and write methods here. Any of these may throw Unsupported; try_fast_path turns that
 * into false, so the caller sees either a complete result or none.
 */
#include "game/fast_path_sandbox.hpp"

#include <cstring>

#include "armv4t/execute.hpp"
#include "game/guest_memory.hpp"

namespace velmora {

namespace {

using u32 = std::uint32_t;

// These bits of the result come from the run; the rest of the CPSR comes from the entry state.
constexpr u32 kNzcvt =
    armv4t::CPSR_N_BIT | armv4t::CPSR_Z_BIT | armv4t::CPSR_C_BIT | armv4t::CPSR_V_BIT | armv4t::CPSR_T_BIT;
// The CPSR bits the routine must leave as it found them.
constexpr u32 kKept = armv4t::CPSR_MODE_MASK | armv4t::CPSR_I_BIT | armv4t::CPSR_F_BIT;

} // namespace

TessalyFastPath::TessalyFastPath() : ewram_(kNativeEwramSize), iwram_(kNativeIwramSize), cache_(kCacheSlots) {
  writes_.reserve(1024);
}

bool TessalyFastPath::try_fast_path(const NativeMemory& live, const armv4t::CpuState& entry,
                                    NativeResult& out) {
  const u32 cpsr = entry.cpsr;
  if (entry.R[15] != kGuestPathSearch || (cpsr & armv4t::CPSR_T_BIT) == 0 ||
      (cpsr & armv4t::CPSR_MODE_MASK) != armv4t::kModeSystem || (entry.R[13] & 3) != 0 ||
      live.ewram == nullptr || live.iwram == nullptr || live.rom == nullptr) {
    return false;
  }
  // Decoded instructions stay valid between runs only while the same ROM is mapped, so another
  // pointer or size empties the cache.
  if (live.rom != rom_ || live.rom_size != rom_size_) {
    cache_.assign(kCacheSlots, CachedInsn{});
    rom_ = live.rom;
    rom_size_ = live.rom_size;
  }
  ewram_.refresh(live.ewram);
  iwram_.refresh(live.iwram);
  writes_.clear();
  bytes_ = 0;
  instructions_ = 0;
  cpu_ = entry;
  try {
    // Bit 0 of LR is the Thumb marker, while R15 holds a plain address, so it is cleared for the
    // comparison that ends the run.
    run(entry.R[14] & ~1u, cpsr & kKept);
  } catch (const Unsupported&) {
    return false;
  }
  std::memcpy(out.r, cpu_.R, sizeof out.r);
  out.cpsr = (cpsr & ~kNzcvt) | (cpu_.cpsr & kNzcvt);
  // Points at this object's own list, which the next accepted call clears; the caller must use it
  // before then.
  out.writes = &writes_;
  out.bytes = bytes_;
  out.nodes = 0;
  return true;
}

void TessalyFastPath::run(u32 return_address, u32 kept_bits) {
  // The return address is compared after a step, so at least one instruction runs.
  do {
    if (++instructions_ > kMaxInstructions) {
      throw Unsupported("path search: instruction limit");
    }
    const u32 pc = cpu_.R[15];
    const bool thumb = (cpu_.cpsr & armv4t::CPSR_T_BIT) != 0;
    if ((pc & (thumb ? 1u : 3u)) != 0 || rom_bytes(pc, thumb ? 2 : 4) == nullptr) {
      throw Unsupported("path search: PC outside ROM");
    }
    std::uint32_t cycles = 1;
    switch (armv4t::execute(cpu_, *this, decoded(pc, thumb), &cycles)) {
    case armv4t::StepResult::Normal:
    case armv4t::StepResult::Branched:
      break;
    default:
      throw Unsupported("path search: exception or unsupported instruction");
    }
    if ((cpu_.cpsr & kKept) != kept_bits) {
      throw Unsupported("path search: mode or interrupt mask changed");
    }
  } while (cpu_.R[15] != return_address);
}

const armv4t::DecodedInsn& TessalyFastPath::decoded(u32 pc, bool thumb) {
  // Direct-mapped by halfword: 0x0802D51C lands in slot 0xA8E, and addresses 8192 bytes apart
  // share a slot. The tag holds the full address and the Thumb bit, so a clash decodes again
  // instead of returning the wrong instruction.
  CachedInsn& slot = cache_[(pc >> 1) & (kCacheSlots - 1)];
  const u32 tag = pc | (thumb ? 1u : 0u);
  if (slot.tag != tag) {
    slot.insn = thumb ? armv4t::decode_thumb(read16(pc), pc) : armv4t::decode_arm(read32(pc), pc);
    slot.tag = tag;
  }
  return slot.insn;
}

// Null for a misaligned address or one outside both RAMs, which the callers turn into Unsupported.
std::uint8_t* TessalyFastPath::ram(u32 addr, u32 size) {
  if ((addr & (size - 1)) != 0) {
    return nullptr;
  }
  if (addr >= kGuestEwramBase && addr - kGuestEwramBase < kNativeEwramSize) {
    return ewram_.at(addr - kGuestEwramBase);
  }
  if (addr >= kGuestIwramBase && addr - kGuestIwramBase < kNativeIwramSize) {
    return iwram_.at(addr - kGuestIwramBase);
  }
  return nullptr;
}

const std::uint8_t* TessalyFastPath::rom_bytes(u32 addr, u32 size) const {
  // Subtracting keeps the end check from overflowing: with 0x100 bytes of ROM, a word at offset
  // 0xFE has 2 bytes left and is refused.
  if (addr < kGuestRomBase || addr - kGuestRomBase >= rom_size_ ||
      rom_size_ - (addr - kGuestRomBase) < size) {
    return nullptr;
  }
  return rom_ + (addr - kGuestRomBase);
}

std::uint8_t TessalyFastPath::read8(u32 addr) {
  if (const std::uint8_t* p = rom_bytes(addr, 1)) {
    return *p;
  }
  if (const std::uint8_t* p = ram(addr, 1)) {
    return *p;
  }
  throw Unsupported("path search: byte read outside ROM and RAM");
}

std::uint16_t TessalyFastPath::read16(u32 addr) {
  if (const std::uint8_t* p = rom_bytes(addr, 2)) {
    return static_cast<std::uint16_t>(native_load(p, 2));
  }
  if (const std::uint8_t* p = ram(addr, 2)) {
    return static_cast<std::uint16_t>(native_load(p, 2));
  }
  throw Unsupported("path search: halfword read outside ROM and RAM");
}

u32 TessalyFastPath::read32(u32 addr) {
  if (const std::uint8_t* p = rom_bytes(addr, 4)) {
    return native_load(p, 4);
  }
  if (const std::uint8_t* p = ram(addr, 4)) {
    return native_load(p, 4);
  }
  throw Unsupported("path search: word read outside ROM and RAM");
}

void TessalyFastPath::record(u32 addr, u32 value, std::uint8_t size) {
  std::uint8_t* p = ram(addr, size);
  if (p == nullptr) {
    throw Unsupported("path search: store outside RAM");
  }
  if (writes_.size() >= kMaxWrites) {
    throw Unsupported("path search: write limit");
  }
  // The store goes into the copy so that later loads of this run see it, and into the list in
  // program order.
  native_store(p, value, size);
  writes_.push_back(WriteRecord{addr, value, size});
  bytes_ += size;
}

void TessalyFastPath::write8(u32 addr, std::uint8_t value) { record(addr, value, 1); }
void TessalyFastPath::write16(u32 addr, std::uint16_t value) { record(addr, value, 2); }
void TessalyFastPath::write32(u32 addr, u32 value) { record(addr, value, 4); }

} // namespace velmora

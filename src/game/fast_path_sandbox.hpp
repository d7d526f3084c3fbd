#pragma once
// The path search run natively: the reference interpreter's decode and
// execute steps against a private copy of EWRAM and IWRAM (taken as the
// run touches it), with ROM read in place. No I/O, no wait states, no interrupts; anything the copy
// cannot reproduce exactly throws Unsupported and the guest runs the
// routine itself.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "armv4t/bus.hpp"
#include "armv4t/cpu_state.hpp"
#include "armv4t/insn.hpp"
#include "game/lazy_copy.hpp"
#include "game/native_records.hpp"

namespace velmora {

inline constexpr std::uint32_t kGuestPathSearch = 0x0802D51C; // Thumb, System mode

class TessalyFastPath final : public armv4t::Bus {
public:
  struct Unsupported : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  static constexpr std::uint32_t kMaxInstructions = 2000000;
  static constexpr std::size_t kMaxWrites = 262144;
  static constexpr std::size_t kCacheSlots = 4096;

  TessalyFastPath();

  // The whole routine from `entry` (the guest's CPU at its first
  // instruction) to its return to LR. False, with nothing changed, when the
  // entry is not the routine's or the run leaves what the copy supports.
  bool try_fast_path(const NativeMemory& live, const armv4t::CpuState& entry, NativeResult& out);

  std::uint8_t read8(std::uint32_t addr) override;
  std::uint16_t read16(std::uint32_t addr) override;
  std::uint32_t read32(std::uint32_t addr) override;
  void write8(std::uint32_t addr, std::uint8_t value) override;
  void write16(std::uint32_t addr, std::uint16_t value) override;
  void write32(std::uint32_t addr, std::uint32_t value) override;
  std::uint32_t access_cycles(std::uint32_t, std::uint32_t, bool) override { return 1; }
  std::uint32_t fetch_waits(std::uint32_t, bool, bool) override { return 0; }
  std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t, bool) override { return cycles; }

  std::uint64_t instructions() const { return instructions_; }

private:
  struct CachedInsn {
    std::uint32_t tag = 0xFFFFFFFF; // address | Thumb bit; never a valid tag
    armv4t::DecodedInsn insn{};
  };

  void run(std::uint32_t return_address, std::uint32_t kept_bits);
  const armv4t::DecodedInsn& decoded(std::uint32_t pc, bool thumb);
  std::uint8_t* ram(std::uint32_t addr, std::uint32_t size);
  const std::uint8_t* rom_bytes(std::uint32_t addr, std::uint32_t size) const;
  void record(std::uint32_t addr, std::uint32_t value, std::uint8_t size);

  LazyCopy ewram_, iwram_;
  const std::uint8_t* rom_ = nullptr;
  std::uint32_t rom_size_ = 0;
  std::vector<WriteRecord> writes_;
  std::uint64_t bytes_ = 0;
  std::vector<CachedInsn> cache_;
  std::uint64_t instructions_ = 0;
  armv4t::CpuState cpu_{};
};

} // namespace velmora

#pragma once
// The I/O register page (0x04000000-0x040003FF).
//
// Today the page is plain storage; interrupts, timers, DMA, the keypad and
// the hand-offs to the picture and sound units build on it.

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kIoPageSize = 0x400;

class GbaIo {
public:
  GbaIo() { reset(); }

  // Page all zero except KEYINPUT = 0x03FF and SOUNDBIAS = 0x0200.
  void reset();

  std::uint8_t read8(std::uint32_t offset);
  std::uint16_t read16(std::uint32_t offset);
  std::uint32_t read32(std::uint32_t offset);
  void write8(std::uint32_t offset, std::uint8_t value);
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);

  // IF |= bits.
  void raise_irq(std::uint16_t bits) { set_reg16(0x202, static_cast<std::uint16_t>(reg16(0x202) | bits)); }
  // IME bit 0 when an enabled interrupt is flagged, else 0.
  std::uint32_t irq_pending() const { return (reg16(0x200) & reg16(0x202)) != 0 ? (reg16(0x208) & 1u) : 0u; }

  // HALT requested by the guest; cleared when an interrupt wakes the CPU.
  bool halt = false;

  std::uint8_t* page() { return regs_; }
  const std::uint8_t* page() const { return regs_; }
  std::uint16_t reg16(std::uint32_t offset) const {
    return static_cast<std::uint16_t>(regs_[offset] | (regs_[offset + 1] << 8));
  }
  void set_reg16(std::uint32_t offset, std::uint16_t value) {
    regs_[offset] = static_cast<std::uint8_t>(value);
    regs_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  // Accesses outside the page.
  std::uint64_t unhandled_count() const { return io_unhandled_; }

private:
  std::uint8_t regs_[kIoPageSize];
  std::uint64_t io_unhandled_ = 0;
};

} // namespace gba

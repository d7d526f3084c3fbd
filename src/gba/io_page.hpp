#pragma once
// The bytes of the I/O register page (0x04000000-0x040003FF) and the
// interrupt control registers in it (IE, IF, IME), shared by the units that
// live in the page.

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kIoPageSize = 0x400;

struct IoPage {
  std::uint8_t bytes[kIoPageSize] = {};
  const std::uint64_t* clock = nullptr; // the hardware's guest cycle
  std::uint64_t raised_at = 0;          // the cycle of the last raise_irq

  std::uint16_t reg16(std::uint32_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  std::uint32_t reg32(std::uint32_t offset) const {
    return reg16(offset) | (std::uint32_t{reg16(offset + 2)} << 16);
  }
  void set_reg16(std::uint32_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  // IF |= bits, noting when (the hardware's time, once a clock is wired,
  // and `later` cycles on): flagging a bit already set changes nothing.
  void raise_irq(std::uint16_t bits, std::uint64_t later = 0) {
    const std::uint16_t flags = reg16(0x202);
    if ((flags & bits) == bits) {
      return;
    }
    set_reg16(0x202, static_cast<std::uint16_t>(flags | bits));
    if (clock != nullptr) {
      raised_at = *clock + later;
    }
  }
  // IME bit 0 when an enabled interrupt is flagged, else 0.
  std::uint32_t irq_pending() const { return (reg16(0x200) & reg16(0x202)) != 0 ? (reg16(0x208) & 1u) : 0u; }
};

} // namespace gba

/*
 * Runs a transfer as a countdown: write_control starts it, and advance uses up the cycles, then
 * posts the result in the I/O page.
 */
#include "gba/gba_serial.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kSiodata32 = 0x120;
constexpr std::uint32_t kSiocnt = 0x128;

} // namespace

void GbaSerial::write_control(std::uint16_t value) {
  const std::uint16_t old = page_.reg16(kSiocnt);
  page_.set_reg16(kSiocnt, value);
  // Bit 7 must go from 0 to 1, so rewriting the register during a transfer does not restart it.
  if ((old & 0x80) == 0 && (value & 0x81) == 0x81 && !active_) {
    static constexpr std::uint32_t kTransferCycles[4] = {512, 64, 2048, 256};
    active_ = true;
    // 0x1081 has bit 12 set and bit 1 clear: entry 2, 2048 cycles.
    countdown_ = kTransferCycles[2 * ((value >> 12) & 1) + ((value >> 1) & 1)];
  }
}

void GbaSerial::advance(std::uint32_t cycles) {
  if (!active_) {
    return;
  }
  if (cycles < countdown_) {
    countdown_ -= cycles;
    return;
  }
  reset();
  const std::uint16_t siocnt = page_.reg16(kSiocnt);
  page_.set_reg16(kSiocnt, static_cast<std::uint16_t>(siocnt & ~0x80u));
  page_.set_reg16(kSiodata32, 0xFFFF); // no partner answers
  page_.set_reg16(kSiodata32 + 2, 0xFFFF);
  if (siocnt & 0x4000) {
    page_.raise_irq(1u << 7);
  }
}

} // namespace gba

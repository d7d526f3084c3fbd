#include "gba/gba_serial.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kSiodata32 = 0x120;
constexpr std::uint32_t kSiomulti2 = 0x124;
constexpr std::uint32_t kSiomulti3 = 0x126;
constexpr std::uint32_t kSiocnt = 0x128;
constexpr std::uint32_t kSiodata8 = 0x12A;
constexpr std::uint32_t kRcnt = 0x134;
constexpr std::uint32_t kJoycnt = 0x140;
constexpr std::uint32_t kJoyRecv = 0x150;
constexpr std::uint32_t kJoyTrans = 0x154;

} // namespace

GbaSerial::Mode GbaSerial::mode() const {
  const std::uint16_t rcnt = page_.reg16(kRcnt);
  if (rcnt & 0x8000) {
    return (rcnt & 0x4000) ? Mode::JoyBus : Mode::GeneralPurpose;
  }
  static constexpr Mode kByControl[4] = {Mode::Normal8, Mode::Normal32, Mode::Multiplayer, Mode::Uart};
  return kByControl[(page_.reg16(kSiocnt) >> 12) & 3];
}

bool GbaSerial::write16(std::uint32_t offset, std::uint16_t value) {
  switch (offset) {
  case kSiodata32:
  case kSiodata32 + 2:
    // The 32-bit data in normal 32-bit mode; otherwise the received words
    // of a multiplayer transfer, which the CPU cannot write.
    if (mode() == Mode::Normal32) {
      page_.set_reg16(offset, value);
    }
    return true;
  case kSiomulti2:
  case kSiomulti3:
  case kJoyRecv:
  case kJoyRecv + 2:
  case kJoyTrans: // sent to the partner, never read back
  case kJoyTrans + 2:
    return true;
  case kSiodata8:
    if (mode() != Mode::Uart) { // the UART's data goes to its FIFO
      page_.set_reg16(offset, value);
    }
    return true;
  case kRcnt: {
    // Bits 9-13 do not exist; the data lines a normal or JOY bus transfer
    // drives read 0.
    std::uint16_t kept = value & 0xC1FF;
    page_.set_reg16(kRcnt, kept); // the mode follows the new value
    const Mode m = mode();
    if (m == Mode::Normal8 || m == Mode::Normal32) {
      kept &= static_cast<std::uint16_t>(~0x000Au);
    } else if (m == Mode::JoyBus) {
      kept &= static_cast<std::uint16_t>(~0x0003u);
    }
    page_.set_reg16(kRcnt, kept);
    return true;
  }
  case kJoycnt: // bits 0-2 are flags a 1 clears; bit 6 the interrupt enable
    page_.set_reg16(kJoycnt,
                    static_cast<std::uint16_t>((page_.reg16(kJoycnt) & 0x7 & ~value) | (value & 0x40)));
    return true;
  default:
    return false;
  }
}

void GbaSerial::write_control(std::uint16_t value) {
  const std::uint16_t old = page_.reg16(kSiocnt);
  // Bit 15 does not exist; bits 4-6 are the multiplayer ID (0: the parent,
  // alone) or the UART's flags (its receive FIFO empty, nothing to send, no
  // error), not written.
  const bool uart = (page_.reg16(kRcnt) & 0x8000) == 0 && ((value >> 12) & 3) == 3;
  value = static_cast<std::uint16_t>((value & 0x7F8F) | (uart ? 0x0020 : 0));
  page_.set_reg16(kSiocnt, value);
  if ((value & 0x80) == 0) {
    reset(); // clearing the start bit stops a transfer
    return;
  }
  // A multiplayer parent alone waits for children that never answer (its
  // transfer stays busy); with RCNT giving the pins to the CPU or the JOY
  // bus, SIOCNT starts nothing.
  const Mode m = mode();
  const bool transfers = m != Mode::Multiplayer && m != Mode::GeneralPurpose && m != Mode::JoyBus;
  if ((old & 0x80) == 0 && (value & 0x81) == 0x81 && !active_ && transfers) {
    static constexpr std::uint32_t kTransferCycles[4] = {512, 64, 2048, 256};
    active_ = true;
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

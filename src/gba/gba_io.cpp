#include "gba/gba_io.hpp"

#include <cstring>

namespace gba {

void GbaIo::reset() {
  std::memset(regs_, 0, sizeof regs_);
  set_reg16(0x130, 0x03FF); // KEYINPUT: nothing pressed
  set_reg16(0x088, 0x0200); // SOUNDBIAS
  io_unhandled_ = 0;
  halt = false;
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
  if (offset >= kIoPageSize) {
    ++io_unhandled_;
    return 0;
  }
  return regs_[offset];
}

std::uint16_t GbaIo::read16(std::uint32_t offset) {
  if (offset + 1 >= kIoPageSize) {
    ++io_unhandled_;
    return 0;
  }
  return reg16(offset);
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
  return read16(offset) | (std::uint32_t{read16(offset + 2)} << 16);
}

void GbaIo::write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= kIoPageSize) {
    ++io_unhandled_;
    return;
  }
  regs_[offset] = value;
}

void GbaIo::write16(std::uint32_t offset, std::uint16_t value) {
  if (offset + 1 >= kIoPageSize) {
    ++io_unhandled_;
    return;
  }
  set_reg16(offset, value);
}

void GbaIo::write32(std::uint32_t offset, std::uint32_t value) {
  write16(offset, static_cast<std::uint16_t>(value));
  write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace gba

/*
 * Keeps a table of 16 slots, each giving the physical ROM offset of one 512-byte page of the
 * window. The game fills the address and size registers first, then writes a command, which copies
 * them into the slots that translate reads. Configuring comes before anything else, because it
 * decides whether the mapper is active and so whether a reset installs the starting map.
 */
#include "gba/gba_matrix_mapper.hpp"

#include <algorithm>

namespace gba {

void GbaMatrixMapper::configure(const std::uint8_t* rom, std::uint64_t rom_size) {
  rom_size_ = rom_size;
  // The size test comes before the header byte is read, which keeps the index inside the ROM. A
  // ROM of exactly 32 MiB stays unmapped.
  active_ = rom != nullptr && rom_size > 32ull * 1024 * 1024 && rom[0xAC] == 'M';
  reset_registers();
}

void GbaMatrixMapper::reset_registers() {
  command_ = physical_ = virtual_ = 0;
  size_ = 4096;
  command_count_ = 0;
  highest_end_ = 0;
  std::fill(std::begin(slots_), std::end(slots_), 0u);
  if (active_) {
    initial_mapping();
  }
}

void GbaMatrixMapper::initial_mapping() {
  for (std::uint32_t i = 0; i < 8; ++i) {
    slots_[i] = kPageSize * i;
    // The upper half starts one page into the ROM: slot 8 points at 512 and slot 15 at 4096, so
    // the highest mapped end is 4096 + 512 = 4608.
    slots_[8 + i] = kPageSize + kPageSize * i;
  }
  physical_ = 512;
  virtual_ = 4096;
  highest_end_ = 4608;
}

void GbaMatrixMapper::set_register(int index, std::uint32_t value) {
  switch (index) {
  case 0:
    command_ = value;
    if (value == 1 || value == 17) {
      execute_command();
    }
    break;
  case 1:
    physical_ = value & 0x03FFFFFFu;
    break;
  case 2:
    virtual_ = value & 0x007FFFFFu;
    break;
  default:
    // The register counts pages, so 8 means 4096 bytes. Zero keeps the previous size.
    if (value != 0) {
      size_ = value * kPageSize;
    }
    break;
  }
}

void GbaMatrixMapper::execute_command() {
  constexpr std::uint32_t kBlockBits = 0x1E00; // bits 9-12
  // Address and size must be multiples of 512 no larger than 0x1E00, and the block must end inside
  // the window: address 0x1E00 takes size 0x200 but not 0x400. A refused command changes no slot
  // and is not counted.
  if ((virtual_ & ~kBlockBits) != 0 || (size_ & ~kBlockBits) != 0 || size_ == 0 ||
      virtual_ + size_ - 1 >= kAperture) {
    return;
  }
  for (std::uint32_t i = 0; i < size_ / kPageSize; ++i) {
    slots_[(virtual_ / kPageSize + i) & 15] = physical_ + kPageSize * i;
  }
  const std::uint64_t end = std::uint64_t{physical_} + size_;
  highest_end_ =
      std::max(highest_end_, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, 0xFFFFFFFFu)));
  ++command_count_;
}

void GbaMatrixMapper::write16(std::uint32_t offset, std::uint16_t value) {
  const int index = static_cast<int>((offset >> 2) & 3);
  // The size is offered in pages because set_register multiplies it again.
  const std::uint32_t current[4] = {command_, physical_, virtual_, size_ / kPageSize};
  set_register(index, (current[index] & 0xFFFF0000u) | value);
}

void GbaMatrixMapper::write32(std::uint32_t offset, std::uint32_t value) {
  set_register(static_cast<int>((offset >> 2) & 3), value);
}

void GbaMatrixMapper::serialize(velmora::ByteWriter& out) const {
  out.u8(active_ ? 1 : 0);
  out.u64(rom_size_);
  for (const std::uint32_t v : {command_, physical_, virtual_, size_, command_count_, highest_end_}) {
    out.u32(v);
  }
  for (const std::uint32_t slot : slots_) {
    out.u32(slot);
  }
}

void GbaMatrixMapper::deserialize(velmora::ByteReader& in) {
  const bool stored_active = in.u8() != 0;
  const std::uint64_t stored_size = in.u64();
  std::uint32_t regs[6];
  for (std::uint32_t& r : regs) {
    r = in.u32();
  }
  std::uint32_t slots[16];
  for (std::uint32_t& s : slots) {
    s = in.u32();
  }
  // Decided after all fields are read, so the reader ends past this section either way.
  if (stored_active && active_ && stored_size == rom_size_) {
    command_ = regs[0];
    physical_ = regs[1];
    virtual_ = regs[2];
    size_ = regs[3];
    command_count_ = regs[4];
    highest_end_ = regs[5];
    std::copy(std::begin(slots), std::end(slots), std::begin(slots_));
    return;
  }
  // Cleared before the reset, so the slots stay zero and translate passes offsets through
  // unchanged.
  active_ = false;
  reset_registers();
}

} // namespace gba

#pragma once
// The optional ROM remapper of cartridges larger than 32 MiB: the first
// 8 KiB of the ROM window are served from 512-byte slots that the game
// points anywhere in the physical ROM.

#include <cstddef>
#include <cstdint>

#include "support/byte_stream.hpp"

namespace gba {

class GbaMatrixMapper {
public:
  static constexpr std::uint32_t kAperture = 8192;
  static constexpr std::uint32_t kPageSize = 512;

  // Active only for ROMs above 32 MiB whose game code starts with 'M'.
  void configure(const std::uint8_t* rom, std::uint64_t rom_size);
  void reset_registers();

  bool active() const { return active_; }
  std::uint64_t rom_size() const { return rom_size_; }

  // The physical ROM offset behind a window offset.
  std::uint64_t translate(std::uint32_t offset) const {
    if (!active_ || offset >= kAperture) {
      return offset;
    }
    return std::uint64_t{offset & (kPageSize - 1)} + slots_[offset / kPageSize];
  }

  // Register window: ROM addresses whose bits 8-24 equal 0x800100.
  static bool is_register(std::uint32_t offset) { return ((offset >> 8) & 0x1FFFF) == 0x8001; }
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);

  std::uint32_t command() const { return command_; }
  std::uint32_t physical() const { return physical_; }
  std::uint32_t virtual_address() const { return virtual_; }
  std::uint32_t size() const { return size_; }
  std::uint32_t command_count() const { return command_count_; }
  std::uint32_t highest_end() const { return highest_end_; }
  std::uint32_t slot(int i) const { return slots_[i]; }

  // The bytes serialize puts out: the flag, the ROM size, six registers
  // and the slots.
  static constexpr std::size_t kSnapshotSize = 1 + 8 + 6 * 4 + 16 * 4;
  void serialize(velmora::ByteWriter& out) const;
  // Takes the stored mapping only when it was active for a ROM of the same
  // size; otherwise resets.
  void deserialize(velmora::ByteReader& in);

private:
  void set_register(int index, std::uint32_t value);
  void execute_command();
  void initial_mapping();

  bool active_ = false;
  std::uint64_t rom_size_ = 0;
  std::uint32_t command_ = 0, physical_ = 0, virtual_ = 0, size_ = 4096;
  std::uint32_t command_count_ = 0;
  std::uint32_t highest_end_ = 0;
  std::uint32_t slots_[16] = {};
};

} // namespace gba

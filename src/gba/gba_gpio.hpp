#pragma once
// The cartridge's 4-pin general-purpose port at ROM offsets 0xC4-0xC9.
// Devices (clock, gyro, light sensor) attach to it; with none attached the
// bus never routes accesses here.

#include <cstdint>

namespace gba {

class GbaGpio {
public:
  void reset() { control_ = 0; }
  bool has_device() const { return false; }
  bool reads_enabled() const { return (control_ & 1u) != 0; }
  std::uint8_t read_byte(std::uint32_t) const { return 0; }
  void write_byte(std::uint32_t, std::uint8_t) {}

private:
  std::uint16_t control_ = 0;
};

} // namespace gba

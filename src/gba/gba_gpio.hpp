#pragma once
// The cartridge's 4-pin general-purpose port at ROM offsets 0xC4-0xC9 and
// the devices that can sit on it.

#include <array>
#include <cstdint>

namespace gba {

class GpioDevice {
public:
  virtual ~GpioDevice() = default;
  virtual bool present() const = 0;
  // Pin levels as the game wrote them (bits 0-3).
  virtual void write_pins(std::uint8_t pins) = 0;
  // 0 or 1 when the device drives `pin`, -1 otherwise.
  virtual int read_pin(int pin) const = 0;
};

class GbaGpio {
public:
  void reset();

  // Adds a device unless four are attached or it is already there.
  void attach(GpioDevice* device);
  bool has_device() const;
  bool reads_enabled() const { return readable_; }

  // Byte access at ROM offsets 0xC4-0xC9 (16-bit registers, high bytes 0).
  std::uint8_t read_byte(std::uint32_t offset) const;
  void write_byte(std::uint32_t offset, std::uint8_t value);

private:
  std::uint16_t read(std::uint32_t offset) const;
  void write(std::uint32_t offset, std::uint16_t value);
  void update_inputs();

  std::uint8_t data_ = 0;
  std::uint8_t input_ = 0;
  std::uint8_t direction_ = 0;
  bool readable_ = false;
  std::array<GpioDevice*, 4> devices_{};
  int device_count_ = 0;
};

} // namespace gba

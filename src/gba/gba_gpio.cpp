/*
 * Models a four-bit port whose byte accesses are folded into 16-bit registers for data, direction
 * and read enable. A data write goes out to the present devices, and the levels they answer with
 * are stored. Reads combine those stored levels with the written data, so they show what the
 * devices drove at the last data or direction write. Attached devices survive a reset.
 */
#include "gba/gba_gpio.hpp"

#include <algorithm>

namespace gba {

void GbaGpio::reset() {
  data_ = input_ = direction_ = 0;
  readable_ = false;
}

void GbaGpio::attach(GpioDevice* device) {
  if (device == nullptr || device_count_ == 4 ||
      std::find(devices_.begin(), devices_.begin() + device_count_, device) !=
          devices_.begin() + device_count_) {
    return;
  }
  devices_[static_cast<std::size_t>(device_count_++)] = device;
}

bool GbaGpio::has_device() const {
  return std::any_of(devices_.begin(), devices_.begin() + device_count_,
                     [](const GpioDevice* d) { return d->present(); });
}

void GbaGpio::update_inputs() {
  input_ = 0;
  for (int pin = 0; pin < 4; ++pin) {
    if ((direction_ >> pin) & 1) {
      continue; // the game drives this pin
    }
    // The first attached device that drives the pin decides its level; a pin that no device drives
    // reads 0.
    for (int i = 0; i < device_count_; ++i) {
      const GpioDevice* d = devices_[static_cast<std::size_t>(i)];
      const int level = d->present() ? d->read_pin(pin) : -1;
      if (level >= 0) {
        input_ = static_cast<std::uint8_t>(input_ | (level << pin));
        break;
      }
    }
  }
}

std::uint16_t GbaGpio::read(std::uint32_t offset) const {
  switch (offset) {
  case 0xC4:
    // Output pins read back the written data, input pins the sampled level: direction 3, data 5
    // and input 8 give 1 | 8 = 9.
    return static_cast<std::uint16_t>((data_ & direction_) | (input_ & ~direction_ & 0xF));
  case 0xC6:
    return direction_;
  case 0xC8:
    return 1;
  default:
    return 0;
  }
}

void GbaGpio::write(std::uint32_t offset, std::uint16_t value) {
  switch (offset) {
  case 0xC4:
    data_ = value & 0xF;
    for (int i = 0; i < device_count_; ++i) {
      if (devices_[static_cast<std::size_t>(i)]->present()) {
        devices_[static_cast<std::size_t>(i)]->write_pins(data_);
      }
    }
    // Sampled after write_pins, so that the next read sees the devices' answer to the new levels.
    update_inputs();
    break;
  case 0xC6:
    direction_ = value & 0xF;
    update_inputs();
    break;
  case 0xC8:
    readable_ = (value & 1) != 0;
    break;
  default:
    break;
  }
}

std::uint8_t GbaGpio::read_byte(std::uint32_t offset) const {
  return static_cast<std::uint8_t>(read(offset & ~1u) >> (8 * (offset & 1)));
}

void GbaGpio::write_byte(std::uint32_t offset, std::uint8_t value) {
  if ((offset & 1) == 0) { // the high bytes hold nothing
    write(offset, value);
  }
}

} // namespace gba

/*
 * Models two sensors that advance only when their pins are written; reading a pin changes nothing.
 * The gyro loads a sample while the start pin is high, then shifts out one bit per falling clock
 * edge. The light sensor counts rising clock edges and raises its output once the count reaches a
 * threshold taken at reset.
 */
#include "gba/gba_sensors.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gba {

void GbaGyro::detect(const std::uint8_t* rom, std::size_t size) {
  present_ = false;
  // The four code bytes end at 0xAC + 4 = 176, so a shorter ROM cannot be compared.
  if (rom == nullptr || size < 176) {
    return;
  }
  for (const char* code : {"RZWE", "RZWJ", "RZWP"}) {
    present_ = present_ || std::memcmp(rom + 0xAC, code, 4) == 0;
  }
}

void GbaGyro::set_gyro_value(std::int32_t value) { value_ = std::clamp(value, -1792, 2303); }

std::int32_t GbaGyro::next_sample() {
  if (!test_input_) {
    return value_;
  }
  if (test_input_->sweep) {
    // A triangle wave over -1280..1280 with a period of 240 samples.
    const auto phase = static_cast<std::int32_t>(sweep_counter_++ % 240);
    // Phase 0 gives -1280, 60 gives 0, 120 the peak of 1280, and 180 is back at 0.
    const std::int32_t up = phase < 120 ? phase : 240 - phase;
    return -1280 + up * 2560 / 120;
  }
  return test_input_->value;
}

void GbaGyro::write_pins(std::uint8_t pins) {
  const std::uint8_t clock = (pins >> 1) & 1;
  if (pins & 1) {
    // Adding 1792 moves the host's range to 0..4095, so such a sample fills 12 bits and the first
    // four bits sent are zero.
    shift_ = static_cast<std::uint16_t>(next_sample() + 1792);
    valid_ = true;
    output_ = static_cast<std::uint8_t>(shift_ >> 15);
  } else if (last_clock_ && !clock) {
    shift_ = static_cast<std::uint16_t>(shift_ << 1);
    output_ = static_cast<std::uint8_t>(shift_ >> 15);
  }
  rumble_ = (pins >> 3) & 1;
  last_clock_ = clock;
}

void GbaSolarSensor::enable(bool requested, const SolarOverrides& overrides) {
  present_ = requested && !overrides.off;
  if (!present_) {
    return;
  }
  if (overrides.level) {
    pinned_ = overrides.level;
  }
  std::printf("solar_sensor=ENABLED%s\n", pinned_ ? " (RECOMP_SOLAR_FIXED pinned)" : "");
}

void GbaSolarSensor::write_pins(std::uint8_t pins) {
  selected_ = (pins & 4) == 0;
  if (!selected_) {
    return;
  }
  if (pins & 2) {
    counter_ = 0;
    clock_was_low_ = true;
    const std::uint8_t level = pinned_ ? *pinned_ : (provider_ ? provider_() : 0);
    // Brighter light means fewer clocks: level 255 reads 1 at once, level 0 after 255 counts.
    threshold_ = static_cast<std::uint8_t>(255 - level);
  }
  if ((pins & 1) && clock_was_low_) {
    counter_ = static_cast<std::uint16_t>((counter_ + 1) & 0xFFF);
  }
  clock_was_low_ = (pins & 1) == 0;
}

int GbaSolarSensor::read_pin(int pin) const {
  if (pin != 3 || !selected_) {
    return -1;
  }
  return counter_ >= threshold_ ? 1 : 0;
}

} // namespace gba

#pragma once
// The rotation sensor and the light sensor some cartridges carry on their
// GPIO port.

#include <cstdint>
#include <functional>
#include <optional>

#include "gba/gba_gpio.hpp"

namespace gba {

// A rotation the sensor reports instead of the host's (VELMORA_GYRO_TEST):
// a fixed value, or a triangle wave over -1280..1280 every 240 samples.
struct GyroTestInput {
  bool sweep = false;
  std::int32_t value = 0;
};

// Pins: 0 start, 1 clock, 2 data out, 3 rumble.
class GbaGyro final : public GpioDevice {
public:
  // Present for the game codes RZWE, RZWJ and RZWP (at ROM offset 0xAC).
  void detect(const std::uint8_t* rom, std::size_t size);
  void set_present(bool on) { present_ = on; }

  bool present() const override { return present_; }
  void write_pins(std::uint8_t pins) override;
  int read_pin(int pin) const override { return pin == 2 && valid_ ? output_ : -1; }

  // The host's rotation rate, clamped to -1792..2303.
  void set_gyro_value(std::int32_t value);
  // Replaces the host's rotation in every sample while set.
  void set_test_input(std::optional<GyroTestInput> input) { test_input_ = input; }
  bool rumble() const { return rumble_ != 0; }

private:
  std::int32_t next_sample();

  bool present_ = false;
  std::uint8_t last_clock_ = 0;
  std::uint8_t rumble_ = 0;
  bool valid_ = false;
  std::uint8_t output_ = 0;
  std::int32_t value_ = 0;
  std::uint16_t shift_ = 0;
  std::uint32_t sweep_counter_ = 0;
  std::optional<GyroTestInput> test_input_;
};

// What the start-up asks of the light sensor (RECOMP_SOLAR_OFF,
// RECOMP_SOLAR_FIXED).
struct SolarOverrides {
  bool off = false;                  // never present
  std::optional<std::uint8_t> level; // a pinned light level
};

// Pins: 0 clock, 1 reset, 2 chip select (active low), 3 output.
class GbaSolarSensor final : public GpioDevice {
public:
  // Present when requested and not switched off; prints the
  // "solar_sensor=ENABLED" line. A pinned level replaces the provider's.
  void enable(bool requested, const SolarOverrides& overrides = {});
  void set_light_provider(std::function<std::uint8_t()> provider) { provider_ = std::move(provider); }

  bool present() const override { return present_; }
  void write_pins(std::uint8_t pins) override;
  int read_pin(int pin) const override;

private:
  bool present_ = false;
  bool selected_ = false;
  bool clock_was_low_ = false;
  std::uint16_t counter_ = 0;
  std::uint8_t threshold_ = 255;
  std::optional<std::uint8_t> pinned_;
  std::function<std::uint8_t()> provider_;
};

} // namespace gba

/*
 * Collects the machine's switches from environment variables into one value: cartridge devices
 * first, then bus reports, write capture and audio shadow. The reading rule chosen for each
 * variable decides what an empty value or a zero means for it.
 */
#include "launch/device_environment.hpp"

#include <algorithm>
#include <cstdlib>

#include "launch/environment_rules.hpp"

namespace velmora {

namespace {

gba::CartridgeDeviceOverrides read_cartridge_overrides() {
  gba::CartridgeDeviceOverrides c;
  // Presence alone counts, so RECOMP_RTC_OFF=0 still turns the clock off.
  c.rtc.off = env_set("RECOMP_RTC_OFF").has_value();
  c.rtc.trace = env_set("RECOMP_TRACE_RTC").has_value();
  if (const auto epoch = env_set("RECOMP_RTC_EPOCH")) {
    // Only a whole number counts; anything else leaves the host's time.
    const char* text = epoch->c_str();
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end != text && *end == '\0') {
      c.rtc.epoch = value;
    }
  }
  c.solar.off = env_set("RECOMP_SOLAR_OFF").has_value();
  if (const auto level = env_set("RECOMP_SOLAR_FIXED")) {
    // Base 0 also takes hex, so "0x80" gives 128. Clamping comes before the narrowing: "300"
    // becomes 255, where a bare cast would wrap to 44.
    c.solar.level = static_cast<std::uint8_t>(std::clamp(std::strtol(level->c_str(), nullptr, 0), 0L, 255L));
  }
  if (const auto gyro = env_set("VELMORA_GYRO_TEST")) {
    gba::GyroTestInput input;
    input.sweep = *gyro == "sweep";
    if (!input.sweep) {
      // Text that is no number reads as 0.
      input.value = static_cast<std::int32_t>(std::strtol(gyro->c_str(), nullptr, 0));
    }
    c.gyro_test = input;
  }
  return c;
}

} // namespace

DeviceEnvironment read_device_environment() {
  DeviceEnvironment env;
  env.cartridge = read_cartridge_overrides();
  env.bus.log_unmapped = env_set("VELMORA_LOG_UNMAPPED").has_value();
  env.bus.verbose_io_warnings = env_not_zero("VELMORA_VERBOSE_IO_WARNINGS").value_or(false);
  env.bus.audio_fifo_trace = env_truthy("VELMORA_AUDIO_FIFO_TRACE").value_or(false);
  env.mmio_capture =
      env_not_zero("VELMORA_MMIO_CAP").value_or(false) || env_non_empty("VELMORA_MMIO_DUMP").has_value();
  env.audio_shadow = env_not_exactly_zero("VELMORA_AUDIO_SHADOW");
  return env;
}

} // namespace velmora

#pragma once
// The emulated machine's switches from the environment: overrides for the
// cartridge's devices, the bus's reports, the I/O write capture and the
// sound mixer's shadow mode.

#include <optional>

#include "gba/gba_bus.hpp"

namespace velmora {

struct DeviceEnvironment {
  // RECOMP_RTC_OFF, RECOMP_TRACE_RTC, RECOMP_RTC_EPOCH (a whole decimal
  // number), RECOMP_SOLAR_OFF, RECOMP_SOLAR_FIXED (clamped to 0-255) and
  // VELMORA_GYRO_TEST ("sweep" or a number).
  gba::CartridgeDeviceOverrides cartridge;
  // VELMORA_LOG_UNMAPPED, VELMORA_VERBOSE_IO_WARNINGS and
  // VELMORA_AUDIO_FIFO_TRACE.
  gba::BusDiagnostics bus;
  bool mmio_capture = false;        // VELMORA_MMIO_CAP, or VELMORA_MMIO_DUMP naming a file
  std::optional<bool> audio_shadow; // VELMORA_AUDIO_SHADOW; unset leaves the game configuration's
};

DeviceEnvironment read_device_environment();

} // namespace velmora

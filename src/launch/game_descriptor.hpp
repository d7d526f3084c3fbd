#pragma once
// The built-in description of the one game this program supports.

#include <cstdint>
#include <functional>
#include <string>

namespace velmora {

struct GameDescriptor {
  std::string title;
  std::string expected_rom_sha1; // 40 lowercase hex digits; empty when not configured
  std::uint32_t expected_rom_crc32 = 0;
  std::uint16_t validated_max_view_width = 240;
  std::uint16_t resize_max_width = 240;
  bool resize_view_capable = false;
  bool view_density_capable = false;
  bool suspend_on_start = false;
  bool resizable_window = true;
  bool fps_in_title = false;
  bool assist_tools_gated = false;
  std::uint8_t assist_default = 1;
  std::uint8_t fast_forward_default = 4;
  std::uint8_t rewind_seconds = 0;
  std::uint8_t rewind_capture_interval = 15;
  std::function<void(int left_margin, int right_margin)> on_view_resized;
  bool solar_sensor_present = false;
  std::function<std::uint8_t()> light_level;
  float gyro_calibration = 1.0f;
  bool report_gyro_sensitivity = false;
  // The ROM carries the game's portrait resources: every one is decoded at
  // start-up, and one that does not decode ends it.
  bool portraits_in_rom = false;
};

// The descriptor of the supported game, with the ROM digest this build was
// configured with.
GameDescriptor tessaly_descriptor();

// The SHA-1 of the retail GBA BIOS.
inline constexpr const char* kRetailBiosSha1 = "300c20df6731a33952ded8c436f7f186d25d3492";

} // namespace velmora

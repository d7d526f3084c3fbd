#pragma once
// Every launch setting, built in layers: defaults, the game descriptor, the
// game configuration file, the command line, then the environment.

#include <cstdint>
#include <string>

#include "gba/save_type.hpp"
#include "support/text.hpp"

namespace velmora {

struct GameDescriptor;

struct LaunchOptions {
  std::string config_path = "game.toml";
  std::string short_name;
  std::string bios_path;
  std::string expected_bios_sha1;
  std::uint32_t expected_bios_crc32 = 0;
  std::string rom_path;
  std::string expected_rom_sha1;
  std::uint32_t expected_rom_crc32 = 0;
  std::string save_path;
  gba::SaveType configured_save_type = gba::SaveType::None;
  bool save_type_configured = false;
  std::uint64_t configured_save_size = 0;
  std::int32_t steps = 16;
  std::int32_t frames = -1;
  std::int32_t scale = 3;
  std::int32_t tcp_port = 0;
  bool steps_given = false;
  bool frames_given = false;
  bool window_chosen = false;
  bool quiet = false;
  bool windowed = false;
  std::string dump_bmp_path;
  std::string dump_png_path;
  std::string load_state_path;
  std::string screen;
  std::int32_t fullscreen_mode = 0;
  std::uint32_t volume = 100;
  bool linear_filter = false;
  bool sharp_filter = false;
  bool affine_filter = false;
  float gyro_sensitivity = 0.25f;
  bool audio_shadow = false;
  bool bios_hle = false;
  bool hle_keep_intro = false;
  std::int32_t skip_intro = -1; // -1 automatic, 0 no, 1 yes
  std::int32_t view_width = 240;
  bool resize_view = false;
  bool touch_emulation = false;
  bool view_density = false;
  float view_zoom = 1.0f;
  std::int32_t tcp_observe_port = 0;
  // The rewind history: seconds kept (0: none) and frames between captures.
  std::uint32_t rewind_seconds = 0;
  std::uint32_t rewind_interval = 15;
};

// The first two layers: built-in defaults, then the descriptor's title,
// expected ROM SHA-1 (lowercased) and non-zero ROM CRC32.
LaunchOptions default_launch_options(const GameDescriptor& descriptor, const std::string& retail_bios_sha1);

// "--widescreen n" asks for n extra pixels on each side; the largest n keeps
// the width within 32 bits.
inline constexpr std::int32_t kMaxWidescreen = 1073741703;
constexpr bool widescreen_in_range(std::int32_t n) { return n >= 0 && n <= kMaxWidescreen; }
constexpr std::int32_t widescreen_view_width(std::int32_t n) { return 240 + 2 * n; }

} // namespace velmora

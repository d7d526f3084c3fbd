// The game configuration as a player may write it: any bytes as game.toml,
// read on its own and then with the region overlays of its config folder.
// What comes out stays in range, relative paths are resolved, and no
// overlay is ever taken from outside the config folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "launch/game_config.hpp"
#include "launch/launch_options.hpp"

namespace {

namespace fs = std::filesystem;

// Only the files beside the config folder say this; an overlay path that
// escapes the folder is the only way it can reach the options.
constexpr const char* kOutside = "read-from-outside-the-config-folder";

void write(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

const fs::path& scratch() {
  static const fs::path dir = [] {
    const fs::path d = "/tmp/tessaly-game-config-fuzz-" + std::to_string(::getpid());
    fs::create_directories(d / "config");
    // The overlays of region "eu", for short names "demo" and "de_mo".
    write(d / "config" / "eu.toml", "[video]\nview_width = 288\n[rewind]\nseconds = 30\n");
    write(d / "config" / "demo_eu.toml", "[save]\ntype = flash1m\n");
    write(d / "config" / "de_mo_eu.toml", "[audio]\nshadow = true\n");
    for (const char* name : {"eu.toml", "outside.toml", "outside_eu.toml", "demo_eu.toml"}) {
      write(d / name, std::string("[video]\nscreen = \"") + kOutside + "\"\n");
    }
    return d;
  }();
  return dir;
}

bool resolved(const std::string& path) {
  if (path.empty() || fs::path(path).is_absolute()) {
    return true;
  }
  // A drive letter path is kept as written.
  return path.size() >= 3 && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

bool has_upper(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      return true;
    }
  }
  return false;
}

void check(const velmora::LaunchOptions& o) {
  const auto type = static_cast<int>(o.configured_save_type);
  if (o.view_width < 240 || o.rewind_seconds > 600 || o.rewind_interval > 600 || type < 0 || type > 4 ||
      (o.save_type_configured && o.configured_save_type == gba::SaveType::None) || o.skip_intro < -1 ||
      o.skip_intro > 1) {
    std::abort();
  }
  if (!resolved(o.bios_path) || !resolved(o.rom_path) || !resolved(o.save_path)) {
    std::abort();
  }
  if (has_upper(o.expected_bios_sha1) || has_upper(o.expected_rom_sha1)) {
    std::abort();
  }
}

// Every field the configuration can set.
std::string summary(const velmora::LaunchOptions& o) {
  return o.short_name + '\n' + o.bios_path + '\n' + o.expected_bios_sha1 + '\n' +
         std::to_string(o.expected_bios_crc32) + '\n' + o.rom_path + '\n' + o.expected_rom_sha1 + '\n' +
         std::to_string(o.expected_rom_crc32) + '\n' + o.save_path + '\n' +
         std::to_string(static_cast<int>(o.configured_save_type)) + std::to_string(o.save_type_configured) +
         std::to_string(o.configured_save_size) + '\n' + o.screen + '\n' + std::to_string(o.view_width) +
         std::to_string(o.resize_view) + std::to_string(o.sharp_filter) + std::to_string(o.affine_filter) +
         std::to_string(o.audio_shadow) + std::to_string(o.bios_hle) + std::to_string(o.hle_keep_intro) +
         std::to_string(o.skip_intro) + '\n' + std::to_string(o.rewind_seconds) + ' ' +
         std::to_string(o.rewind_interval);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path main_file = scratch() / "game.toml";
  std::ofstream(main_file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  velmora::LaunchOptions direct;
  std::string region;
  std::string error;
  const bool direct_ok = velmora::read_config_file(main_file.string(), direct, &region, error);
  if (!direct_ok && error.empty()) {
    std::abort();
  }
  check(direct);

  velmora::LaunchOptions loaded;
  loaded.config_path = main_file.string();
  std::string load_error;
  const bool load_ok = velmora::load_game_config(loaded, load_error);
  if (!load_ok && load_error.empty()) {
    std::abort();
  }
  check(loaded);
  if (load_ok && loaded.screen == kOutside && direct.screen != kOutside) {
    std::abort();
  }
  if (!direct_ok) {
    if (load_ok) {
      std::abort(); // the main file failed on its own
    }
    return 0;
  }
  if (region.empty()) {
    // Without a region nothing else is read.
    if (!load_ok || summary(loaded) != summary(direct)) {
      std::abort();
    }
  } else if (region == "eu" && load_ok && (loaded.view_width != 288 || loaded.rewind_seconds != 30)) {
    std::abort(); // the region overlay is read after the main file and wins
  }
  return 0;
}

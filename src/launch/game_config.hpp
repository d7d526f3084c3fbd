#pragma once
// The per-game configuration file ("game.toml") and its region overlays.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "launch/launch_options.hpp"

namespace velmora {

// Reads the configuration named by options.config_path, then the region
// overlays beside it. A missing "game.toml" is fine; a missing file named
// otherwise fails with "config file does not exist: PATH" (the caller
// treats it as absent).
bool load_game_config(LaunchOptions& options, std::string& error);

// Parses one file into the options. `region`, when given, receives
// [game] default_region.
bool read_config_file(const std::string& path, LaunchOptions& options, std::string* region,
                      std::string& error);

// A rewind setting ([rewind] seconds or interval, velmora-run's --rewind):
// a whole number from 0 to 600; nothing otherwise.
std::optional<std::uint32_t> read_rewind_setting(std::string_view text);

} // namespace velmora

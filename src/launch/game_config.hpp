#pragma once
// The per-game configuration file ("game.toml") and its region overlays.

#include <string>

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

} // namespace velmora

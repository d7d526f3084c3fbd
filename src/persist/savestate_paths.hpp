#pragma once
// Where a run's savestates live: beside the ROM, its extension replaced.

#include <string>

namespace velmora {

// ROM "C:/roms/game.gba": slot 3 "C:/roms/game.3.state".
std::string slot_path(const std::string& rom_path, int slot);
// "C:/roms/game.suspend.state"
std::string suspend_state_path(const std::string& rom_path);
// "C:/roms/game.suspend.pending"
std::string suspend_marker_path(const std::string& rom_path);

} // namespace velmora

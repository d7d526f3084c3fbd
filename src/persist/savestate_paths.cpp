#include "persist/savestate_paths.hpp"

namespace velmora {

namespace {

// The ROM path with the extension of its file name (from the name's last
// '.') replaced by `suffix`; a name without one gets the suffix appended.
std::string with_suffix(const std::string& rom_path, const std::string& suffix) {
  const std::size_t name = rom_path.find_last_of("/\\");
  const std::size_t dot = rom_path.find_last_of('.');
  const bool has_extension = dot != std::string::npos && (name == std::string::npos || dot > name);
  return (has_extension ? rom_path.substr(0, dot) : rom_path) + suffix;
}

} // namespace

std::string slot_path(const std::string& rom_path, int slot) {
  return with_suffix(rom_path, "." + std::to_string(slot) + ".state");
}

std::string suspend_state_path(const std::string& rom_path) {
  return with_suffix(rom_path, ".suspend.state");
}

std::string suspend_marker_path(const std::string& rom_path) {
  return with_suffix(rom_path, ".suspend.pending");
}

} // namespace velmora

/*
 * Turns the built-in defaults and the game descriptor into the starting options, which the
 * configuration file, command line and environment then overwrite.
 */
#include "launch/launch_options.hpp"

#include "launch/game_descriptor.hpp"

namespace velmora {

LaunchOptions default_launch_options(const GameDescriptor& descriptor, const std::string& retail_bios_sha1) {
  LaunchOptions options;
  // The title serves as the short name until [game] short_name replaces it.
  options.short_name = descriptor.title;
  options.expected_bios_sha1 = retail_bios_sha1;
  options.expected_rom_sha1 = to_lower_ascii(descriptor.expected_rom_sha1);
  options.rewind_seconds = descriptor.rewind_seconds;
  options.rewind_interval = descriptor.rewind_capture_interval;
  if (descriptor.expected_rom_crc32 != 0) {
    options.expected_rom_crc32 = descriptor.expected_rom_crc32;
  }
  return options;
}

} // namespace velmora

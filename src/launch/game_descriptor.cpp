/*
 * Describes the supported game by title, configured ROM digest and start-up portrait decoding;
 * other fields keep their defaults.
 */
#include "launch/game_descriptor.hpp"

#include "launch/build_settings.hpp"

namespace velmora {

GameDescriptor tessaly_descriptor() {
  GameDescriptor d;
  d.title = "The Tessaly (GBA) \xE2\x80\x94 Experimental";
  d.expected_rom_sha1 = kConfiguredRomSha1;
  d.portraits_in_rom = true;
  return d;
}

} // namespace velmora

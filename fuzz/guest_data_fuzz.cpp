// The game layer's readers of game data (which come from the player's ROM
// and what the game made of it in RAM): tile codes, sprite graphics, the
// margin tile map and the actor list (with the markers of its effect
// actors matched against an OAM from the input), over memory filled from
// the input.
// They may refuse anything (ViewUnsupported) but never crash or read
// outside the guest's memories.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/guest_addresses.hpp"
#include "game/margin_sprites.hpp"
#include "game/margin_tiles.hpp"
#include "game/marker_blending.hpp"
#include "game/tile_decoding.hpp"
#include "guest_address.hpp"

namespace {

void put(std::vector<std::uint8_t>& region, std::uint32_t offset, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes && offset + static_cast<std::uint32_t>(i) < region.size(); ++i) {
    region[offset + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

using velmora::fuzz::guest_address;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000);
  std::fill(iwram.begin(), iwram.end(), 0);
  std::fill(ewram.begin(), ewram.end(), 0);
  std::vector<std::uint8_t> rom =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 4096));
  const auto rom_size = static_cast<std::uint32_t>(rom.size());

  // The variables the readers start from.
  const std::uint32_t iwram_words[] = {0x1BA0, 0x1BA4, 0x6D78, 0x6D7C, 0x6D88, 0x6D8C, 0x7064, 0x7068,
                                       0x706C, 0x7074, 0x7078, 0x707C, 0x7094, 0x7098, 0x709C, 0x2E40};
  for (const std::uint32_t offset : iwram_words) {
    put(iwram, offset, guest_address(in, rom_size), 4);
  }
  for (const std::uint32_t offset : {0x6D50u, 0x701Cu, 0x700Cu, 0x7004u, 0x7012u, 0x7014u, 0x7016u}) {
    put(iwram, offset, in.ConsumeIntegralInRange<std::uint32_t>(0, 300), 2);
  }
  for (std::uint32_t n = 1; n <= 3; ++n) {
    put(iwram, 0x7080 + n, in.ConsumeIntegral<std::uint8_t>(), 1);
  }
  const std::vector<std::uint8_t> ram =
      in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 8192));
  std::copy(ram.begin(), ram.end(), ewram.begin());
  const std::uint32_t probe = guest_address(in, rom_size);
  const int camera_x = in.ConsumeIntegralInRange(-300, 9000);
  const int camera_y = in.ConsumeIntegralInRange(-300, 9000);
  const std::uint16_t bgcnt[4] = {0, in.ConsumeIntegral<std::uint16_t>(), in.ConsumeIntegral<std::uint16_t>(),
                                  in.ConsumeIntegral<std::uint16_t>()};
  velmora::ActorFilter filter;
  filter.effect_blending = in.ConsumeBool();
  velmora::OamTable oam{};
  const std::vector<std::uint8_t> oam_bytes = in.ConsumeBytes<std::uint8_t>(oam.size());
  std::copy(oam_bytes.begin(), oam_bytes.end(), oam.begin());

  velmora::GuestSnapshot guest;
  guest.refresh({iwram.data(), ewram.data(), rom.data(), rom_size});
  try {
    velmora::decode_sprite_resource(guest, probe);
  } catch (const velmora::ViewUnsupported&) {
  }
  try {
    velmora::decode_tile4(guest, 1, probe & 0x3FF);
  } catch (const velmora::ViewUnsupported&) {
  }
  try {
    velmora::TileCache tiles;
    velmora::MarginTileMap map;
    velmora::build_margin_tile_map(guest, velmora::read_world_geometry(guest), camera_x, camera_y, bgcnt,
                                   tiles, map);
  } catch (const velmora::ViewUnsupported&) {
  }
  try {
    velmora::SpriteResources resources;
    const std::vector<velmora::MarginSprite> sprites =
        velmora::collect_margin_sprites(guest, camera_x, camera_y, filter, resources);
    const std::vector<velmora::FlickerEntry> list = velmora::build_flicker_list(sprites, camera_x, camera_y);
    velmora::OamTable hidden{}, shown{};
    velmora::derive_marker_tables(oam.data(), list, hidden, shown);
  } catch (const velmora::ViewUnsupported&) {
  }
  return 0;
}

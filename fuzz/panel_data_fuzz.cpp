// The HD panels' readers of game data: the commander, unit card, terrain
// card and battle menu models, the unit-name decoder and the portrait
// resources, over memory and a ROM patched from the input. They may leave
// any model invalid but never crash or read outside the guest's memories.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/panel_model_builder.hpp"
#include "game/portrait_resource.hpp"
#include "guest_address.hpp"

namespace {

// Far enough for the game's tables near the end of its ROM.
constexpr std::uint32_t kRomSize = 0xA10000;

std::uint32_t guest_address(FuzzedDataProvider& in) { return velmora::fuzz::guest_address(in, kRomSize); }

// The game's variables the panels start from, as offsets into IWRAM: the
// scenes, the scene data, the player, the cursor, the commanders, the unit
// names, the map record, the menu selection, the slot records.
constexpr std::uint32_t kVariables[] = {0x4840, 0x4860, 0x4880, 0x4898, 0x3536, 0x3A90, 0x7434, 0x3A9C,
                                        0x1938, 0x193C, 0x1940, 0x4818, 0x4848, 0x7590, 0x4820, 0x352A};

// The game's ROM tables the panels read, as offsets into the ROM.
constexpr std::uint32_t kRomTables[] = {0x05C73A, 0x05C746, 0x0547AC, 0xA0A694, 0xA0C174, 0xA0C21C, 0xA0C238};

// The ROM's patched ranges, put back to zero before the next input (the
// ROM is too large to clear on every run).
std::vector<std::pair<std::uint32_t, std::size_t>> g_rom_patches;

// Writes a few bytes or a guest address at `at` (clipped to the region).
void patch(FuzzedDataProvider& in, std::vector<std::uint8_t>& region, std::uint32_t at) {
  at = std::min(at, static_cast<std::uint32_t>(region.size() - 1));
  std::vector<std::uint8_t> bytes;
  if (in.ConsumeBool()) {
    const std::uint32_t address = guest_address(in);
    bytes = {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
             static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24)};
  } else {
    bytes = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(1, 64));
  }
  const std::size_t n = std::min(bytes.size(), region.size() - at);
  std::copy_n(bytes.begin(), n, region.begin() + at);
  if (region.size() == kRomSize) {
    g_rom_patches.emplace_back(at, n);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000), rom(kRomSize);
  std::fill(iwram.begin(), iwram.end(), 0);
  std::fill(ewram.begin(), ewram.end(), 0);
  for (const auto& [at, n] : g_rom_patches) {
    std::fill_n(rom.begin() + at, n, std::uint8_t{0});
  }
  g_rom_patches.clear();
  // Patches land anywhere, but most near what the panels read: the game's
  // variables, the scene data and actors, and the ROM tables at the end.
  const int patches = in.ConsumeIntegralInRange(0, 64);
  for (int i = 0; i < patches && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 4: // a variable: a small number or an address
      if (in.ConsumeBool()) {
        iwram[kVariables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVariables) - 1)]] =
            in.ConsumeIntegralInRange<std::uint8_t>(0, 16);
      } else {
        patch(in, iwram, kVariables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVariables) - 1)]);
      }
      break;
    case 0:
      patch(in, iwram, in.ConsumeIntegralInRange<std::uint32_t>(0, 0x7FFF));
      break;
    case 1:
      patch(in, ewram, in.ConsumeIntegralInRange<std::uint32_t>(0, 0x3FFFF));
      break;
    case 2: // at or after one of the tables
      patch(in, rom,
            kRomTables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kRomTables) - 1)] +
                in.ConsumeIntegralInRange<std::uint32_t>(0, 0x800));
      break;
    default:
      patch(in, rom, in.ConsumeIntegralInRange<std::uint32_t>(0, kRomSize - 1));
      break;
    }
  }
  velmora::GuestSnapshot snapshot;
  snapshot.refresh({iwram.data(), ewram.data(), rom.data(), kRomSize});
  static velmora::FallbackPortraits portraits;
  const velmora::PanelModels models = velmora::build_panel_models(snapshot, {}, portraits, {});
  (void)models;

  velmora::PortraitPixels pixels;
  std::string error;
  velmora::decode_portrait_resource(rom, guest_address(in), in.ConsumeBool() ? 40 : 32, pixels, error);
  return 0;
}

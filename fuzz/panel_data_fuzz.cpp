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
#include <vector>

#include "game/fallback_portraits.hpp"
#include "game/guest_memory.hpp"
#include "game/panel_model_builder.hpp"
#include "game/portrait_resource.hpp"

namespace {

using velmora::kGuestEwramBase;
using velmora::kGuestIwramBase;
using velmora::kGuestRomBase;

// Far enough for the game's tables near the end of its ROM.
constexpr std::uint32_t kRomSize = 0xA10000;

// An address that is usually inside one of the regions, sometimes anywhere.
std::uint32_t guest_address(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    return kGuestEwramBase + in.ConsumeIntegralInRange<std::uint32_t>(0, 0x3FFFF);
  case 1:
    return kGuestRomBase + in.ConsumeIntegralInRange<std::uint32_t>(0, kRomSize);
  case 2:
    return kGuestIwramBase + in.ConsumeIntegralInRange<std::uint32_t>(0, 0x7FFF);
  default:
    return in.ConsumeIntegral<std::uint32_t>();
  }
}

// The game's ROM tables the panels read, as offsets into the ROM.
constexpr std::uint32_t kRomTables[] = {0x05C73A, 0x05C746, 0x0547AC, 0xA0A694, 0xA0C174, 0xA0C21C, 0xA0C238};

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
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000), rom(kRomSize);
  std::fill(iwram.begin(), iwram.end(), 0);
  std::fill(ewram.begin(), ewram.end(), 0);
  std::fill(rom.begin(), rom.end(), 0);
  // Patches land anywhere, but most near what the panels read: the game's
  // variables, the scene data and actors, and the ROM tables at the end.
  const int patches = in.ConsumeIntegralInRange(0, 64);
  for (int i = 0; i < patches && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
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

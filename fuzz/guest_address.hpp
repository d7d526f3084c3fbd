#pragma once
// Guest addresses for the fuzz targets of the game layer's readers.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora::fuzz {

// An address that is usually inside one of the regions (ROM up to
// `rom_size`), sometimes anywhere.
inline std::uint32_t guest_address(FuzzedDataProvider& in, std::uint32_t rom_size) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    return kGuestEwramBase + in.ConsumeIntegralInRange<std::uint32_t>(0, 0x3FFFF);
  case 1:
    return kGuestRomBase + in.ConsumeIntegralInRange<std::uint32_t>(0, rom_size);
  case 2:
    return kGuestIwramBase + in.ConsumeIntegralInRange<std::uint32_t>(0, 0x7FFF);
  default:
    return in.ConsumeIntegral<std::uint32_t>();
  }
}

} // namespace velmora::fuzz

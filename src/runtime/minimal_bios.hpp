#pragma once
// Our own small BIOS image (16 KiB), for homebrew and tests run without a
// BIOS dump. The player's program still requires the retail BIOS.

#include "gba/gba_bus.hpp"

namespace velmora {

const gba::BiosImage& minimal_bios_image();

} // namespace velmora

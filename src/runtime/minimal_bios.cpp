/*
 * Builds the BIOS image once from the embedded bytes and returns that same object afterwards.
 */
#include "runtime/minimal_bios.hpp"

#include <algorithm>

#include "minimal_bios_bytes.hpp"

namespace velmora {

// The std::copy below checks no bounds, so a size mismatch must stop compilation.
static_assert(minimal_bios_bytes.size() == gba::kBiosBytes, "the BIOS image must fill 16 KiB");

const gba::BiosImage& minimal_bios_image() {
  static const gba::BiosImage image = [] {
    gba::BiosImage bios;
    std::copy(minimal_bios_bytes.begin(), minimal_bios_bytes.end(), bios.data);
    bios.loaded = true;
    return bios;
  }();
  return image;
}

} // namespace velmora

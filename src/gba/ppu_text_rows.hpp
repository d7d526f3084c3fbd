#pragma once
// Text BG rows drawn whole, as the keys of the line renderer: while palette
// and VRAM stay the same, a scrolled layer is a copy out of its rows instead
// of its tiles decoded again on every line.

#include <array>
#include <cstdint>
#include <vector>

namespace gba {

struct TextRowCache {
  struct Layer {
    bool keyed = false;
    std::uint64_t background_changes = 0; // the bus's count the rows were drawn at
    std::uint16_t control = 0;            // BGxCNT they were drawn with
    std::vector<std::uint32_t> keys;      // the rows, each as wide as the layer
    std::vector<std::uint8_t> drawn;      // per row: already drawn
  };
  std::array<Layer, 4> layers;
};

} // namespace gba

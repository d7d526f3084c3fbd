#pragma once
// What a portrait looks like on screen: its pixels in the order the
// observer compares them (the rarest colours of the portrait first), one
// signature per key and size, decoded from the ROM at start-up.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

struct SignaturePixel {
  std::uint16_t index = 0; // row * size + column
  std::uint32_t rgb = 0;   // 0xRRGGBB
};

struct PortraitSignature {
  int key = 0;
  int size = 0;                      // 40 or 32
  std::vector<std::uint32_t> rgb;    // the picture, rows first
  std::vector<SignaturePixel> order; // every pixel, rarest colour first, then by index
};

// The portrait of character `character` of actor kind `kind` at `size`.
// False with the reason ("Invalid portrait request", "Portrait resource
// outside ROM", ...) when it does not decode.
bool decode_portrait(std::span<const std::uint8_t> rom, int kind, int character, int size,
                     PortraitSignature& out, std::string& error);

// Every character key at both sizes (136 signatures, key order, 40 before
// 32); false with the first failure's reason.
bool decode_all_portraits(std::span<const std::uint8_t> rom, std::vector<PortraitSignature>& out,
                          std::string& error);

} // namespace velmora

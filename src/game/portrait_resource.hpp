#pragma once
// The game's portrait resources in ROM (40 x 40 and 32 x 32): a 16-colour
// palette, a tile map with flips, and 4-bit tiles stored raw or run-length
// coded. Failures are reported as false with the reason.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

inline constexpr std::uint32_t kPortraitTables = 0x08A0C174; // + 4 * kind: 232-byte character records
inline constexpr std::uint32_t kPortraitRecordSize = 232;
inline constexpr std::uint32_t kPortrait40Offset = 228;
inline constexpr std::uint32_t kPortrait32Offset = 224;

struct PortraitPixels {
  int size = 0;
  std::vector<std::uint32_t> rgb; // 0xRRGGBB, rows first
};

// The ROM address of the portrait resource of character `character` of
// actor kind `kind` (5: below 36, 6: below 32) at `size` (40 or 32).
bool portrait_resource_address(std::span<const std::uint8_t> rom, int kind, int character, int size,
                               std::uint32_t& resource, std::string& error);

// Decodes the resource at ROM address `resource` at `size`.
bool decode_portrait_resource(std::span<const std::uint8_t> rom, std::uint32_t resource, int size,
                              PortraitPixels& out, std::string& error);

} // namespace velmora

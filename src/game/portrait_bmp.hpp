#pragma once
// HD portrait artwork as BMP files: square, 1 to 2048 pixels a side,
// uncompressed 24- or 32-bit rows (bottom-up, or top-down with a negative
// height), each row padded to 4 bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velmora {

inline constexpr int kMostHdPortraitSide = 2048;
// The largest file a 2048 x 2048 32-bit image makes, with room for the
// largest header and a gap before the pixels.
inline constexpr std::uint64_t kMostPortraitBmpBytes = 2048ull * 2048 * 4 + 4096;
inline constexpr std::uint64_t kLeastPortraitBmpBytes = 54;

struct HdImage {
  int side = 0;
  std::vector<std::uint32_t> argb; // 0xAARRGGBB, rows top first
};

// False with the reason when the bytes are not such a file.
bool read_portrait_bmp(std::span<const std::uint8_t> bytes, HdImage& out, std::string& error);

} // namespace velmora

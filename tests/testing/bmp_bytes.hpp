#pragma once
// BMP files made in the tests: a square (or any) picture as 24- or 32-bit
// rows, bottom-up or top-down, with the headers the portrait reader checks.

#include <cstdint>
#include <functional>
#include <vector>

namespace velmora::test {

struct BmpShape {
  int width = 4;
  int height = 4; // negative: rows stored top first
  int bits = 24;  // 24 or 32
  int header = 40;
};

// `pixel(x, y)` gives 0xAARRGGBB for column x of row y counted from the top.
inline std::vector<std::uint8_t> bmp_bytes(const BmpShape& shape,
                                           const std::function<std::uint32_t(int, int)>& pixel) {
  const int rows = shape.height < 0 ? -shape.height : shape.height;
  const int stride = (shape.width * (shape.bits / 8) + 3) & ~3;
  const std::uint32_t offset = 14 + static_cast<std::uint32_t>(shape.header);
  std::vector<std::uint8_t> b(offset + static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows), 0);
  const auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<std::uint32_t>(b.size()), 4);
  put(10, offset, 4);
  put(14, static_cast<std::uint32_t>(shape.header), 4);
  put(18, static_cast<std::uint32_t>(shape.width), 4);
  put(22, static_cast<std::uint32_t>(shape.height), 4);
  put(26, 1, 2);
  put(28, static_cast<std::uint32_t>(shape.bits), 2);
  for (int y = 0; y < rows; ++y) {
    const int stored = shape.height < 0 ? y : rows - 1 - y;
    std::size_t at = offset + static_cast<std::size_t>(stored) * static_cast<std::size_t>(stride);
    for (int x = 0; x < shape.width; ++x) {
      const std::uint32_t p = pixel(x, y);
      put(at, p & 0xFFFFFF, 3);
      if (shape.bits == 32) {
        b[at + 3] = static_cast<std::uint8_t>(p >> 24);
      }
      at += static_cast<std::size_t>(shape.bits / 8);
    }
  }
  return b;
}

} // namespace velmora::test

#pragma once
// A CPU-side 32-bit pixel buffer that text and icons are painted into:
// one word per pixel, alpha in the top byte, the three colour channels in
// the low three bytes (a colour's byte n goes to the pixel's byte n).

#include <cstdint>

namespace velmora {

struct CanvasPixels {
  std::uint32_t* pixels = nullptr; // width * height words, rows top down
  int width = 0, height = 0;

  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint32_t& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

} // namespace velmora

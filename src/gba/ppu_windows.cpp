// Windows 0 and 1, the OBJ window and the outside region, as per-column
// layer bits. They cover the 240 x 160 screen only: margins are outside.

#include <algorithm>

#include "gba/ppu_objects.hpp"

namespace gba::render {

namespace {

constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 160;

// A window register's range [lo, hi): an end past the screen or before the
// start means up to the screen's edge, so windows never wrap.
struct WindowRange {
  int lo, hi;
  bool contains(int v) const { return v >= lo && v < hi; }
};

WindowRange window_range(std::uint16_t reg, int limit) {
  const int lo = reg >> 8;
  const int end = reg & 0xFF;
  return {lo, (end > limit || end < lo) ? limit : end};
}

} // namespace

void build_window_mask(const LineContext& L, WindowMask& mask) {
  const std::uint16_t dispcnt = L.dispcnt();
  const std::uint16_t winin = L.reg(0x48);
  const std::uint16_t winout = L.reg(0x4A);
  std::fill_n(mask.begin(), L.width, static_cast<std::uint8_t>(winout & 0x3F));
  if (dispcnt & 0x8000) {
    draw_obj_window(L, static_cast<std::uint8_t>((winout >> 8) & 0x3F), mask);
  }
  const bool on_screen_line = L.line >= 0 && L.line < kScreenHeight;
  // Window 1 first, so that window 0 wins where they overlap.
  for (int w = 1; w >= 0; --w) {
    const auto offset = 2 * static_cast<std::uint32_t>(w);
    if (!((dispcnt >> (13 + w)) & 1) || !on_screen_line ||
        !window_range(L.reg(0x44 + offset), kScreenHeight).contains(L.line)) {
      continue;
    }
    const WindowRange span = window_range(L.reg(0x40 + offset), kScreenWidth);
    const int first = std::max(span.lo - L.x0, 0);
    const int end = std::min(span.hi - L.x0, L.width);
    if (first < end) {
      std::fill(mask.begin() + first, mask.begin() + end,
                static_cast<std::uint8_t>((winin >> (8 * w)) & 0x3F));
    }
  }
}

} // namespace gba::render

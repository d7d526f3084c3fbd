#pragma once
// The five vector icons (sword, bow, foot, four-point star, hourglass),
// designed on a 24 x 24 grid and painted with 4 x 4 supersampling.

#include <cstdint>

#include "game/canvas_pixels.hpp"

namespace velmora {

enum class CanvasIcon { Sword = 0, Bow = 1, Foot = 2, Star = 3, Hourglass = 4 };

// Whether the point (x, y) of the 24 x 24 design grid lies on the icon.
bool icon_covers(CanvasIcon icon, double x, double y);

// Paints `icon` as a `size` x `size` square with its top-left corner at
// (x, y), blended over the canvas in `colour` (its low three bytes).
void draw_icon(const CanvasPixels& canvas, CanvasIcon icon, int x, int y, int size, std::uint32_t colour);

} // namespace velmora

#pragma once
// Text in the UI font: each call scales the glyphs' edges to the size,
// scan-converts them with four sub-rows per pixel (even-odd fill), adds an
// optional round outline and blends the result into the canvas. There is
// no glyph cache; the edge lists are small.

#include <cstdint>
#include <string_view>

#include "game/canvas_pixels.hpp"
#include "game/font_face.hpp"

namespace velmora {

struct TextStyle {
  double size = 16;          // em size in pixels
  std::uint32_t fill = 0;    // colour in the low three bytes
  std::uint32_t outline = 0; // likewise
  int outline_radius = 0;    // pixels; 0 for none
};

// Draws `text` with the pen starting at `x` on the baseline `y`. Bytes
// without a glyph neither draw nor move the pen; the byte 0x01 places the
// star icon, one em wide.
void draw_text(const CanvasPixels& canvas, const FontFace& face, std::string_view text, double x, double y,
               const TextStyle& style);

// The pen advance `draw_text` would make, in pixels.
double measure_text(const FontFace& face, std::string_view text, double size);

// A label centred on `centre_x`: position and size are multiplied by the
// overlay's `scale` first; the outline is the labels' dark one, at least a
// pixel wide.
void draw_centred_label(const CanvasPixels& canvas, const FontFace& face, std::string_view text,
                        double centre_x, double baseline, double size, std::uint32_t fill, double scale,
                        int outline_radius = 1);

// Blends one pixel of coverage `c` in `colour` over the canvas word.
void blend_coverage(std::uint32_t& pixel, double c, std::uint32_t colour);

} // namespace velmora

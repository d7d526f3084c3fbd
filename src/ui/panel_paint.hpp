#pragma once
// What the HD panels have in common when painted into a canvas: the
// gradient with its borders, plain rectangles, portraits scaled into
// their well and text shrunk to the room it has.

#include <cstdint>
#include <string_view>

#include "game/canvas_icons.hpp"
#include "game/canvas_pixels.hpp"
#include "game/font_face.hpp"
#include "game/panel_models.hpp"
#include "game/portrait_bmp.hpp"
#include "game/text_draw.hpp"
#include "ui/hd_palette.hpp"

namespace velmora {

// lround(value), at least 1: the panels' lengths.
int panel_length(double value);

// Opaque `argb` over the rectangle, clipped to the canvas.
void fill_rect(const CanvasPixels& canvas, int x, int y, int w, int h, std::uint32_t argb);

// Each row interpolated from background_top to background_bottom, then
// borders `t` thick: the top in border_light, the others in border_dark.
void paint_panel_background(const CanvasPixels& canvas, const HdPalette& palette, int t);

// A square portrait image (ARGB words, `side` x `side`).
struct PortraitImage {
  const std::uint32_t* argb = nullptr;
  int side = 0;
};

// The image a panel shows for `ref`: the HD artwork when there is one,
// otherwise the model's fallback pixels.
PortraitImage choose_portrait(const PortraitRef& ref, const std::uint32_t* fallback, int side,
                              const HdImage* hd = nullptr);

// The frame `t` wide in portrait_border, the well in background_bottom and
// the image scaled in, blended by its alpha: nearest sampling when it grows,
// each well pixel the average of the image pixels it covers when it shrinks.
void paint_portrait(const CanvasPixels& canvas, const HdPalette& palette, int x, int y, int size, int t,
                    const PortraitImage& image);

// draw_icon's picture, with the icon's coverage at each size worked out
// once: panels paint the same few icons at one size again and again.
void paint_icon(const CanvasPixels& canvas, CanvasIcon icon, int x, int y, int size, std::uint32_t colour);

// `size`, made smaller in proportion when the text is wider than `width`.
double fitted_text_size(const FontFace& face, std::string_view text, double size, double width);

// Text at (x, baseline) in `argb`, shrunk to `width`.
void draw_fitted_text(const CanvasPixels& canvas, const FontFace& face, std::string_view text, double x,
                      double baseline, double size, double width, std::uint32_t argb,
                      std::uint32_t outline = 0, int outline_radius = 0);

} // namespace velmora

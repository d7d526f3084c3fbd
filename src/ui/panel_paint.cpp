/*
 * Paints the parts of a panel into a CPU pixel canvas: fills, the gradient background with its
 * border, portraits, icons and text shrunk to fit. Fills overwrite pixels, while icon edges and
 * translucent portrait pixels are blended over what is there, so backgrounds have to be painted
 * first. Portraits and icons check each pixel against the canvas, and fill_rect clips its
 * rectangle. The one state kept between calls is the cache of icon coverage.
 */
#include "ui/panel_paint.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace velmora {

// Rounds a scaled length to whole pixels but never below 1, so thin lines do not vanish at small
// sizes.
int panel_length(double value) { return std::max(1, static_cast<int>(std::lround(value))); }

void fill_rect(const CanvasPixels& canvas, int x, int y, int w, int h, std::uint32_t argb) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + w, canvas.width), y1 = std::min(y + h, canvas.height);
  for (int row = y0; row < y1; ++row) {
    std::fill(&canvas.at(x0, row), &canvas.at(x0, row) + std::max(x1 - x0, 0), argb);
  }
}

void paint_panel_background(const CanvasPixels& canvas, const HdPalette& palette, int t) {
  const std::uint32_t top = palette_argb(palette, PaletteRole::BackgroundTop);
  const std::uint32_t bottom = palette_argb(palette, PaletteRole::BackgroundBottom);
  // Dividing by height - 1 makes the last row exactly the bottom colour; the minimum of 1 avoids a
  // division by zero on a one-row canvas. With height 5 and a channel going from 10 to 30, row 1
  // gets 10 + 20 / 4 = 15.
  const int span = std::max(canvas.height - 1, 1);
  for (int i = 0; i < canvas.height; ++i) {
    std::uint32_t c = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const int a = static_cast<int>((top >> shift) & 0xFF), b = static_cast<int>((bottom >> shift) & 0xFF);
      c |= static_cast<std::uint32_t>(a + i * (b - a) / span) << shift;
    }
    fill_rect(canvas, 0, i, canvas.width, 1, c);
  }
  const std::uint32_t dark = palette_argb(palette, PaletteRole::BorderDark);
  fill_rect(canvas, 0, 0, t, canvas.height, dark);
  fill_rect(canvas, canvas.width - t, 0, t, canvas.height, dark);
  fill_rect(canvas, 0, canvas.height - t, canvas.width, t, dark);
  // Painted after the dark edges, so the light top edge owns both upper corners.
  fill_rect(canvas, 0, 0, canvas.width, t, palette_argb(palette, PaletteRole::BorderLight));
}

// The result only borrows its pixels, so the HD image or the fallback must outlive it. A negative
// key always selects the fallback, which may be null: paint_portrait then leaves an empty frame.
PortraitImage choose_portrait(const PortraitRef& ref, const std::uint32_t* fallback, int side,
                              const HdImage* hd) {
  if (hd != nullptr && ref.key >= 0 && hd->side > 0) {
    return {hd->argb.data(), hd->side};
  }
  return {fallback, side};
}

namespace {

// The average of the image's pixels under well pixel (col, row), each
// channel weighted by alpha.
std::uint32_t area_sample(const PortraitImage& image, int size, int col, int row) {
  // Maps the well pixel to a range of source pixels. Shrinking side 96 to size 40, column 1 covers
  // source columns 2 and 3, and column 2 covers 4 to 6.
  const int x0 = col * image.side / size, x1 = std::max(x0 + 1, (col + 1) * image.side / size);
  const int y0 = row * image.side / size, y1 = std::max(y0 + 1, (row + 1) * image.side / size);
  std::uint64_t a = 0, r = 0, g = 0, b = 0;
  for (int y = y0; y < y1; ++y) {
    const std::uint32_t* line =
        image.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.side);
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = line[x], alpha = p >> 24;
      a += alpha;
      r += alpha * ((p >> 16) & 0xFF);
      g += alpha * ((p >> 8) & 0xFF);
      b += alpha * (p & 0xFF);
    }
  }
  const auto n = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
  if (a == 0) {
    return 0;
  }
  // Alpha is averaged over all pixels, but colour over the alpha sum, so transparent pixels do not
  // darken edges. One opaque red and one transparent pixel give alpha 128 with red still 255.
  return static_cast<std::uint32_t>((a + n / 2) / n) << 24 | static_cast<std::uint32_t>(r / a) << 16 |
         static_cast<std::uint32_t>(g / a) << 8 | static_cast<std::uint32_t>(b / a);
}

} // namespace

void paint_portrait(const CanvasPixels& canvas, const HdPalette& palette, int x, int y, int size, int t,
                    const PortraitImage& image) {
  fill_rect(canvas, x - t, y - t, size + 2 * t, size + 2 * t,
            palette_argb(palette, PaletteRole::PortraitBorder));
  // Covers the inside of the border square, leaving a frame t wide, and is what shows through
  // transparent portrait pixels.
  fill_rect(canvas, x, y, size, size, palette_argb(palette, PaletteRole::BackgroundBottom));
  if (image.argb == nullptr || image.side < 1 || size < 1) {
    return;
  }
  for (int row = 0; row < size; ++row) {
    const int sy = row * image.side / size;
    for (int col = 0; col < size; ++col) {
      if (!canvas.contains(x + col, y + row)) {
        continue;
      }
      // Shrinking averages an area; at equal or larger sizes the nearest source pixel is taken, so
      // side 48 at size 96 doubles each pixel.
      const std::uint32_t src =
          image.side > size ? area_sample(image, size, col, row)
                            : image.argb[static_cast<std::size_t>(sy) * image.side + col * image.side / size];
      const std::uint32_t alpha = src >> 24;
      if (alpha == 0xFF) {
        canvas.at(x + col, y + row) = src;
      } else if (alpha != 0) {
        blend_coverage(canvas.at(x + col, y + row), alpha / 255.0, src);
      }
    }
  }
}

namespace {

// Samples inside the icon (0..16) per pixel of a size x size square.
const std::vector<std::uint8_t>& icon_hits(CanvasIcon icon, int size) {
  // The returned reference lasts until a later call clears the cache, so use it before asking for
  // another icon. The map has no lock: calls must not overlap between threads.
  static std::map<std::pair<int, int>, std::vector<std::uint8_t>> cache;
  const std::pair<int, int> key{static_cast<int>(icon), size};
  if (const auto found = cache.find(key); found != cache.end()) {
    return found->second;
  }
  if (cache.size() >= 64) { // window sizes come and go
    cache.clear();
  }
  std::vector<std::uint8_t> hits(static_cast<std::size_t>(size) * size, 0);
  const double grid = 24.0 / size;
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      int n = 0;
      for (int ky = 0; ky < 4; ++ky) {
        for (int kx = 0; kx < 4; ++kx) {
          // Icons are defined on a 24 x 24 grid, and each pixel is tested at 16 evenly spaced
          // points. At size 48 a pixel spans 0.5 units, and its first sample lies at 0.0625.
          n += icon_covers(icon, (i + (kx + 0.5) / 4) * grid, (j + (ky + 0.5) / 4) * grid) ? 1 : 0;
        }
      }
      hits[static_cast<std::size_t>(j) * size + i] = static_cast<std::uint8_t>(n);
    }
  }
  return cache.emplace(key, std::move(hits)).first->second;
}

} // namespace

void paint_icon(const CanvasPixels& canvas, CanvasIcon icon, int x, int y, int size, std::uint32_t colour) {
  // Also keeps a size of 0 from reaching the division in icon_hits.
  if (size < 1) {
    return;
  }
  const std::vector<std::uint8_t>& hits = icon_hits(icon, size);
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      const int n = hits[static_cast<std::size_t>(j) * size + i];
      if (n == 0 || !canvas.contains(x + i, y + j)) {
        continue;
      }
      blend_coverage(canvas.at(x + i, y + j), n / 16.0, colour);
    }
  }
}

// Shrinks in proportion and never enlarges: text measuring 200 at size 20 gets size 15 for a width
// of 150. A width of 0 or less gives size 0 for text that has any width, and draw_fitted_text then
// paints nothing.
double fitted_text_size(const FontFace& face, std::string_view text, double size, double width) {
  const double measured = measure_text(face, text, size);
  return measured > width && measured > 0 ? size * std::max(width, 0.0) / measured : size;
}

void draw_fitted_text(const CanvasPixels& canvas, const FontFace& face, std::string_view text, double x,
                      double baseline, double size, double width, std::uint32_t argb, std::uint32_t outline,
                      int outline_radius) {
  const double fitted = fitted_text_size(face, text, size, width);
  if (fitted <= 0) {
    return;
  }
  // The top byte of both colours is dropped, so their alpha has no effect. The outline radius is
  // not reduced along with the text.
  draw_text(canvas, face, text, x, baseline, {fitted, argb & 0xFFFFFFu, outline & 0xFFFFFFu, outline_radius});
}

} // namespace velmora

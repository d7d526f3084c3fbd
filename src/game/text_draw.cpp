/*
 * Turns outline glyphs into antialiased pixels and blends them over canvas words. Drawing and
 * measuring both go through walk_text, which owns the pen, so a measured width matches the advance
 * drawing makes. For each glyph, draw_text finds a pixel box clamped to the canvas, rasterizes
 * coverage into it, optionally widens that coverage into an outline, then blends outline and fill
 * in that order. Nothing is kept between calls; the scratch buffers live for one draw_text call
 * and are reused from glyph to glyph.
 */
#include "game/text_draw.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/canvas_icons.hpp"

namespace velmora {

namespace {

constexpr std::uint8_t kIconByte = 0x01;
// The weight 0.25 in rasterize is the reciprocal of this count; change both together, or full
// coverage no longer sums to 1.
constexpr int kSubRows = 4;

// Canvas pixel rectangle; coverage buffers are indexed relative to its left and top, row by row.
struct PixelBox {
  int left = 0, top = 0, right = 0, bottom = 0; // right and bottom exclusive
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Fills the coverage of one glyph over `box`.
void rasterize(const FontFace& face, const GlyphSlot& slot, double scale, double pen, double baseline,
               const PixelBox& box, std::vector<double>& coverage, std::vector<double>& crossings) {
  const OutlineEdge* edges = face.edges.data() + slot.first_edge;
  for (int row = box.top; row < box.bottom; ++row) {
    for (int j = 0; j < kSubRows; ++j) {
      // Font y grows upwards and canvas y downwards, hence the subtraction. With baseline 20,
      // scale 0.5, row 17 and j 0, the sample is (20 - 17.125) / 0.5 = 5.75 font units above the
      // baseline.
      const double sample = (baseline - (row + (j + 0.5) / kSubRows)) / scale;
      crossings.clear();
      for (std::uint32_t e = 0; e < slot.edge_count; ++e) {
        const OutlineEdge& edge = edges[e];
        const double y0 = edge.y0, y1 = edge.y1;
        // Half-open test: a vertex shared by edges spanning 0 to 5 and 5 to 9 counts once at
        // sample 5, which keeps the crossings paired. Horizontal edges never pass, so the division
        // below cannot be by zero.
        if (std::min(y0, y1) <= sample && sample < std::max(y0, y1)) {
          const double fx = edge.x0 + (sample - y0) * (edge.x1 - edge.x0) / (y1 - y0);
          crossings.push_back(fx * scale + pen);
        }
      }
      std::sort(crossings.begin(), crossings.end());
      double* line = coverage.data() + static_cast<std::size_t>(row - box.top) * box.width();
      // Even-odd fill: sorted crossings are taken in pairs, with the inside between the first and
      // second of each.
      for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
        const double xl = crossings[k], xr = crossings[k + 1];
        const int first = std::max(static_cast<int>(std::floor(xl)), box.left);
        const int end = std::min(static_cast<int>(std::ceil(xr)), box.right);
        for (int m = first; m < end; ++m) {
          // Adds the exact horizontal overlap of the span with the pixel. A span from 2.25 to 4.5
          // gives pixels 2, 3 and 4 overlaps of 0.75, 1 and 0.5, each then weighted by a quarter.
          line[m - box.left] +=
              0.25 * std::max(0.0, std::min(m + 1.0, xr) - std::max(static_cast<double>(m), xl));
        }
      }
    }
  }
}

// Every covered pixel raises its round neighbourhood to its coverage.
void spread_outline(const std::vector<double>& coverage, const PixelBox& box, int radius,
                    std::vector<double>& outline) {
  outline.assign(coverage.size(), 0.0);
  const int w = box.width(), h = box.height();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double c = coverage[static_cast<std::size_t>(y * w + x)];
      if (c <= 0) {
        continue;
      }
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Compares squared distances, so radius 1 reaches the four direct neighbours but not the
          // diagonals (2 > 1). Neighbours outside the box are dropped.
          if (dx * dx + dy * dy <= radius * radius && nx >= 0 && ny >= 0 && nx < w && ny < h) {
            double& o = outline[static_cast<std::size_t>(ny * w + nx)];
            // Taking the maximum rather than a sum keeps overlapping neighbourhoods from exceeding
            // the strongest source pixel.
            o = std::max(o, c);
          }
        }
      }
    }
  }
}

void blend_box(const CanvasPixels& canvas, const PixelBox& box, const std::vector<double>& coverage,
               std::uint32_t colour) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) {
      const double c = coverage[static_cast<std::size_t>((y - box.top) * box.width() + (x - box.left))];
      if (c > 0) {
        blend_coverage(canvas.at(x, y), c, colour);
      }
    }
  }
}

// Walks the text the way drawing does: kerning between glyph bytes, the
// icon byte one em wide, bytes without a glyph skipped.
template <typename Glyph, typename Icon>
double walk_text(const FontFace& face, std::string_view text, double size, Glyph&& glyph, Icon&& icon) {
  // Callers must rule out a zero units_per_em first.
  const double scale = size / face.units_per_em;
  double pen = 0;
  std::uint8_t previous = 0;
  for (const char ch : text) {
    const auto byte = static_cast<std::uint8_t>(ch);
    const std::optional<int> slot = font_slot(byte), before = font_slot(previous);
    // Updated for skipped bytes too, so a byte without a glyph between two letters suppresses
    // their kerning.
    previous = byte;
    if (slot && before) {
      pen += face.kern(face.glyph_ids[static_cast<std::size_t>(*before)],
                       face.glyph_ids[static_cast<std::size_t>(*slot)]) *
             scale;
    }
    if (byte == kIconByte) {
      icon(pen);
      pen += size;
    } else if (slot) {
      const GlyphSlot& s = face.slots[static_cast<std::size_t>(*slot)];
      glyph(s, pen);
      pen += s.advance * scale;
    }
  }
  return pen;
}

} // namespace

// Source-over blending with straight, not premultiplied, alpha in the top byte; the top byte of
// `colour` is ignored. Over an opaque channel of 100, colour 200 at coverage 0.25 gives 125; over
// a fully transparent pixel the colour is taken unchanged and only alpha reflects the coverage.
void blend_coverage(std::uint32_t& pixel, double c, std::uint32_t colour) {
  const double a = std::min(c, 1.0);
  const double alpha = (pixel >> 24) / 255.0;
  const double out_alpha = alpha * (1 - a) + a;
  // Zero means nothing is visible, and returning here also avoids dividing by it below.
  if (out_alpha <= 0) {
    return;
  }
  std::uint32_t result = static_cast<std::uint32_t>(std::lround(out_alpha * 255)) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const double dst = (pixel >> shift) & 0xFF, src = (colour >> shift) & 0xFF;
    const double v = (dst * alpha * (1 - a) + src * a) / out_alpha + 0.5;
    result |= static_cast<std::uint32_t>(std::clamp(static_cast<int>(v), 0, 255)) << shift;
  }
  pixel = result;
}

void draw_text(const CanvasPixels& canvas, const FontFace& face, std::string_view text, double x, double y,
               const TextStyle& style) {
  if (face.units_per_em == 0) {
    return;
  }
  const double scale = style.size / face.units_per_em;
  const int r = std::max(style.outline_radius, 0);
  std::vector<double> coverage, outline, crossings;
  const auto glyph = [&](const GlyphSlot& slot, double offset) {
    if (slot.edge_count == 0) {
      return;
    }
    const double pen = x + offset;
    double min_x = 32767, max_x = -32768, min_y = 32767, max_y = -32768;
    for (std::uint32_t e = 0; e < slot.edge_count; ++e) {
      const OutlineEdge& edge = face.edges[slot.first_edge + e];
      min_x = std::min({min_x, static_cast<double>(edge.x0), static_cast<double>(edge.x1)});
      max_x = std::max({max_x, static_cast<double>(edge.x0), static_cast<double>(edge.x1)});
      min_y = std::min({min_y, static_cast<double>(edge.y0), static_cast<double>(edge.y1)});
      max_y = std::max({max_y, static_cast<double>(edge.y0), static_cast<double>(edge.y1)});
    }
    PixelBox box;
    // The radius widens the box so the outline has room, and clamping keeps every later pixel
    // access inside the canvas. Top comes from max_y because of the flipped axis: y 20, a scaled
    // max_y of 11.3 and radius 1 give floor(8.7) - 1 = 7.
    box.left = std::clamp(static_cast<int>(std::floor(min_x * scale + pen)) - r, 0, canvas.width);
    box.right = std::clamp(static_cast<int>(std::ceil(max_x * scale + pen)) + r, 0, canvas.width);
    box.top = std::clamp(static_cast<int>(std::floor(y - max_y * scale)) - r, 0, canvas.height);
    box.bottom = std::clamp(static_cast<int>(std::ceil(y - min_y * scale)) + r, 0, canvas.height);
    if (box.width() <= 0 || box.height() <= 0) {
      return;
    }
    // Must be zeroed for each glyph, since rasterize only adds to it.
    coverage.assign(static_cast<std::size_t>(box.width()) * box.height(), 0.0);
    rasterize(face, slot, scale, pen, y, box, coverage, crossings);
    if (r > 0) {
      spread_outline(coverage, box, r, outline);
      // The spread coverage includes the glyph's own pixels, so the outline goes first and the
      // fill covers it.
      blend_box(canvas, box, outline, style.outline);
    }
    blend_box(canvas, box, coverage, style.fill);
  };
  const auto icon = [&](double offset) {
    draw_icon(canvas, CanvasIcon::Star, static_cast<int>(std::lround(x + offset)),
              static_cast<int>(std::lround(y - 0.82 * style.size)),
              std::max(1, static_cast<int>(std::lround(style.size))), style.fill);
  };
  walk_text(face, text, style.size, glyph, icon);
}

void draw_centred_label(const CanvasPixels& canvas, const FontFace& face, std::string_view text,
                        double centre_x, double baseline, double size, std::uint32_t fill, double scale,
                        int outline_radius) {
  constexpr std::uint32_t kLabelOutline = 0xFF10130C;
  const double scaled = size * scale;
  // Measured at the scaled size, so only the centre needs scaling: centre 100 at scale 3 with a 60
  // pixel text starts at 300 - 30 = 270.
  const double x = centre_x * scale - measure_text(face, text, scaled) / 2;
  draw_text(canvas, face, text, x, baseline * scale,
            {scaled, fill, kLabelOutline, std::max(outline_radius, 1)});
}

double measure_text(const FontFace& face, std::string_view text, double size) {
  if (face.units_per_em == 0) {
    return 0;
  }
  return walk_text(
      face, text, size, [](const GlyphSlot&, double) {}, [](double) {});
}

} // namespace velmora

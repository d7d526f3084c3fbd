/*
 * Paints icons without bitmaps: icon_covers joins strokes, polygons and ellipses on the design
 * grid into one yes-or-no test, and draw_icon counts how many of a pixel's 16 sample points pass
 * it to get the coverage for blending. Because the shapes are joined by "or", places where they
 * overlap are not painted twice. No state is kept between calls.
 */
#include "game/canvas_icons.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "game/text_draw.hpp"

namespace velmora {

namespace {

struct P {
  double x, y;
};

// Within width / 2 of the segment a-b.
bool on_stroke(double x, double y, P a, P b, double width) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length2 = dx * dx + dy * dy;
  // Clamping t to the segment gives strokes round ends: a stroke of width 2 from x = 5 to x = 19
  // reaches from 4 to 20. A segment of length 0 becomes a dot instead of a division by zero.
  const double t = length2 == 0 ? 0 : std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, 0.0, 1.0);
  const double ex = a.x + t * dx - x, ey = a.y + t * dy - y;
  return ex * ex + ey * ey <= width * width / 4;
}

// Even-odd crossing test.
bool in_polygon(double x, double y, std::initializer_list<P> corners) {
  bool inside = false;
  const P* v = corners.begin();
  const std::size_t n = corners.size();
  // j trails i and starts at the last corner, so the closing edge is tested too.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    // The first test passes only when the two corners differ in height, which also keeps the
    // division from a zero divisor.
    if ((v[i].y > y) != (v[j].y > y) && x < (v[j].x - v[i].x) * (y - v[i].y) / (v[j].y - v[i].y) + v[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

bool in_ellipse(double x, double y, P centre, double rx, double ry) {
  const double u = (x - centre.x) / rx, v = (y - centre.y) / ry;
  return u * u + v * v <= 1;
}

bool on_bow_limb(double x, double y) {
  const auto limb = [](int i) {
    const double u = i / 12.0;
    // A parabola from (4, 2) to (4, 22), the ends of the bow's string, with its furthest point at
    // u = 0.5, where x = 40 * 0.25 + 4 = 14. It is drawn as 12 straight strokes.
    return P{40 * u * (1 - u) + 4, 20 * u + 2};
  };
  for (int i = 0; i < 12; ++i) {
    if (on_stroke(x, y, limb(i), limb(i + 1), 2)) {
      return true;
    }
  }
  return false;
}

} // namespace

bool icon_covers(CanvasIcon icon, double x, double y) {
  switch (icon) {
  case CanvasIcon::Sword:
    return in_polygon(x, y, {{10, 16}, {10, 5}, {12, 1}, {14, 5}, {14, 16}}) ||
           on_stroke(x, y, {5, 17}, {19, 17}, 2) || on_stroke(x, y, {12, 17}, {12, 22}, 2.5) ||
           on_stroke(x, y, {10, 22}, {14, 22}, 2);
  case CanvasIcon::Bow:
    return on_stroke(x, y, {4, 2}, {4, 22}, 1) || on_stroke(x, y, {1, 12}, {22, 12}, 1.5) ||
           on_stroke(x, y, {18, 8}, {22, 12}, 1.5) || on_stroke(x, y, {18, 16}, {22, 12}, 1.5) ||
           on_bow_limb(x, y);
  case CanvasIcon::Foot:
    return in_polygon(
               x, y, {{6, 10}, {10, 8}, {15, 10}, {16, 14}, {13, 18}, {12, 22}, {8, 23}, {5, 21}, {5, 16}}) ||
           in_ellipse(x, y, {15, 4}, 2.5, 3) || in_ellipse(x, y, {10, 3}, 2, 2.4) ||
           in_ellipse(x, y, {6, 5}, 1.7, 2) || in_ellipse(x, y, {3.5, 8}, 1.4, 1.7);
  case CanvasIcon::Star:
    return in_polygon(x, y, {{12, 1}, {15, 8}, {22, 12}, {15, 15}, {12, 23}, {9, 15}, {2, 12}, {9, 8}});
  case CanvasIcon::Hourglass:
    return on_stroke(x, y, {5, 2}, {19, 2}, 2) || on_stroke(x, y, {5, 22}, {19, 22}, 2) ||
           in_polygon(
               x, y,
               {{6, 4}, {18, 4}, {17, 8}, {13, 12}, {17, 16}, {18, 20}, {6, 20}, {7, 16}, {11, 12}, {7, 8}});
  }
  return false;
}

void draw_icon(const CanvasPixels& canvas, CanvasIcon icon, int x, int y, int size, std::uint32_t colour) {
  if (size < 1) {
    return;
  }
  // Grid units per pixel: size 12 gives 2, so the first sample of pixel 0 lies at 0.5 / 4 * 2 =
  // 0.25.
  const double grid = 24.0 / size;
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      // Clipped pixel by pixel, so an icon may hang over any edge of the canvas.
      if (!canvas.contains(x + i, y + j)) {
        continue;
      }
      int hits = 0;
      for (int ky = 0; ky < 4; ++ky) {
        for (int kx = 0; kx < 4; ++kx) {
          hits += icon_covers(icon, (i + (kx + 0.5) / 4) * grid, (j + (ky + 0.5) / 4) * grid) ? 1 : 0;
        }
      }
      if (hits == 0) {
        continue;
      }
      blend_coverage(canvas.at(x + i, y + j), hits / 16.0, colour);
    }
  }
}

} // namespace velmora

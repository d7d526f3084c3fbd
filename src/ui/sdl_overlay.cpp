/*
 * Draws the overlay's shapes through the SDL renderer, turning each point and length from its own
 * space into drawable pixels first. Points pass through map_point and lengths through
 * scale_length, so the low-level helpers deal in drawable pixels only. Outlines, polylines and
 * arcs are broken into straight segments that end in drawable_line, while filled circles and
 * polyline joins end in drawable_disc. Both helpers set the blend mode before drawing, as
 * fill_rect does, so no shape relies on renderer state left by an earlier one.
 */
#include "ui/sdl_overlay.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/overlay_colour.hpp"

namespace velmora {

namespace {

constexpr float kPi = 3.14159265358979f;

SDL_Vertex vertex(OverlayPoint p, SDL_Color c) { return {{p.x, p.y}, c, {0, 0}}; }

} // namespace

// The product is truncated, then clamped: a radius of 30 gives 24 segments, anything under 15 gets
// 12, and 80 or more gets 64.
int fill_circle_segments(float radius) { return std::clamp(static_cast<int>(0.8f * radius), 12, 64); }

// Grows with the arc's share of a turn: at radius 100 a full turn takes 96 segments and a quarter
// turn 25.
int arc_segments(float turns, float radius) { return std::clamp(static_cast<int>(turns * radius), 8, 96); }

OverlayPoint SdlOverlay::map_point(float x, float y, int space) const {
  if (space == kDrawableSpace) {
    return {x, y};
  }
  const PresentLayout& l = geometry_.layout;
  // An empty layout or frame has no mapping, and an empty frame would divide by zero below, so
  // such points collapse to the origin.
  if (l.w < 1 || l.h < 1 || geometry_.frame_width < 1 || geometry_.frame_height < 1) {
    return {0, 0};
  }
  // With a 720x480 layout at (40, 0) and a 240x160 frame, the point (120, 80) lands on (400, 240).
  return {static_cast<float>(l.w) * x / static_cast<float>(geometry_.frame_width) + static_cast<float>(l.x),
          static_cast<float>(l.h) * y / static_cast<float>(geometry_.frame_height) + static_cast<float>(l.y)};
}

float SdlOverlay::scale_length(float length, int space) const {
  if (space == kDrawableSpace) {
    return length;
  }
  const PresentLayout& l = geometry_.layout;
  if (l.w < 1 || l.h < 1 || geometry_.frame_width < 1) {
    // Without a usable layout the length is scaled as if the frame were one pixel wide on screen;
    // the max keeps the divisor above zero.
    return length / static_cast<float>(std::max(geometry_.frame_width, 1));
  }
  // The horizontal ratio serves for lengths in both directions: a 240-wide frame shown 720 wide
  // turns a length of 2 into 6.
  return length * static_cast<float>(l.w) / static_cast<float>(geometry_.frame_width);
}

// A quad of `width` centred on the segment.
void SdlOverlay::drawable_line(OverlayPoint a, OverlayPoint b, float width, SDL_Color colour) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::hypot(dx, dy);
  // Coincident end points have no direction, and the normal below would divide by zero.
  if (length == 0) {
    return;
  }
  // The normal scaled to half the width: from (0, 0) to (10, 0) at width 4 it is (0, 2), so the
  // corners lie 2 above and 2 below the segment.
  const float nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const SDL_Vertex v[4] = {vertex({a.x + nx, a.y + ny}, colour), vertex({b.x + nx, b.y + ny}, colour),
                           vertex({b.x - nx, b.y - ny}, colour), vertex({a.x - nx, a.y - ny}, colour)};
  const int indices[6] = {0, 1, 2, 0, 2, 3};
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, nullptr, v, 4, indices, 6);
}

// A triangle fan.
void SdlOverlay::drawable_disc(OverlayPoint centre, float radius, SDL_Color colour) {
  const int n = fill_circle_segments(radius);
  std::vector<SDL_Vertex> v;
  v.reserve(static_cast<std::size_t>(n) + 1);
  v.push_back(vertex(centre, colour));
  for (int i = 0; i < n; ++i) {
    const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    v.push_back(vertex({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)}, colour));
  }
  std::vector<int> indices;
  indices.reserve(static_cast<std::size_t>(n) * 3);
  for (int i = 0; i < n; ++i) {
    // Vertex 0 is the centre and the rim starts at 1. The modulo closes the fan: with 12 segments
    // the last triangle is 0, 12, 1.
    indices.insert(indices.end(), {0, 1 + i, 1 + (i + 1) % n});
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(renderer_, nullptr, v.data(), static_cast<int>(v.size()), indices.data(),
                     static_cast<int>(indices.size()));
}

void SdlOverlay::line(float x0, float y0, float x1, float y1, float width, std::uint32_t colour, int space) {
  drawable_line(map_point(x0, y0, space), map_point(x1, y1, space),
                std::max(1.0f, scale_length(width, space)), unpack_overlay_colour(colour));
}

void SdlOverlay::polyline(const OverlayPoint* points, int count, float width, std::uint32_t colour,
                          int space) {
  // Fewer than two points draw nothing, as neither loop then runs.
  for (int i = 0; i + 1 < count; ++i) {
    line(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width, colour, space);
  }
  // Round joins.
  const float radius = std::max(1.0f, scale_length(width, space)) / 2;
  for (int i = 1; i + 1 < count; ++i) {
    drawable_disc(map_point(points[i].x, points[i].y, space), radius, unpack_overlay_colour(colour));
  }
}

void SdlOverlay::fill_rect(float x, float y, float w, float h, std::uint32_t colour, int space) {
  const OverlayPoint at = map_point(x, y, space);
  const SDL_FRect rect{at.x, at.y, scale_length(w, space), scale_length(h, space)};
  const SDL_Color c = unpack_overlay_colour(colour);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(renderer_, &rect);
}

void SdlOverlay::stroke_rect(float x, float y, float w, float h, float width, std::uint32_t colour,
                             int space) {
  // Each side is centred on the rectangle's edge, so half the stroke falls outside it.
  line(x, y, x + w, y, width, colour, space);
  line(x + w, y, x + w, y + h, width, colour, space);
  line(x + w, y + h, x, y + h, width, colour, space);
  line(x, y + h, x, y, width, colour, space);
}

void SdlOverlay::fill_circle(float cx, float cy, float radius, std::uint32_t colour, int space) {
  drawable_disc(map_point(cx, cy, space), scale_length(radius, space), unpack_overlay_colour(colour));
}

void SdlOverlay::stroke_circle(float cx, float cy, float radius, float width, std::uint32_t colour,
                               int space) {
  arc(cx, cy, radius, width, 0, 1, colour, space);
}

// Turns from the top, clockwise on screen.
void SdlOverlay::arc(float cx, float cy, float radius, float width, float start_turn, float end_turn,
                     std::uint32_t colour, int space) {
  const OverlayPoint centre = map_point(cx, cy, space);
  const float r = scale_length(radius, space);
  const int n = arc_segments(end_turn - start_turn, r);
  const float stroke = std::max(1.0f, scale_length(width, space));
  const auto at = [&](float turn) {
    // Angle 0 points right and y grows downwards, so taking off a quarter turn puts turn 0 at the
    // top and turn 0.25 at the right.
    const float a = turn * 2 * kPi - kPi / 2;
    return OverlayPoint{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
  };
  for (int i = 0; i < n; ++i) {
    // Each chord's end uses the same formula as the next one's start, so neighbouring chords meet
    // at the same point.
    const float t0 = start_turn + (end_turn - start_turn) * static_cast<float>(i) / static_cast<float>(n);
    const float t1 = start_turn + (end_turn - start_turn) * static_cast<float>(i + 1) / static_cast<float>(n);
    drawable_line(at(t0), at(t1), stroke, unpack_overlay_colour(colour));
  }
}

} // namespace velmora

#pragma once
// The host overlay on the SDL renderer: built for one present, it draws
// lines, polylines, rectangles, circles and arcs as triangles.

#include <SDL.h>

#include "ui/host_overlay.hpp"

namespace velmora {

inline constexpr int kDrawableSpace = 1;

// What the overlay knows of the window for one present.
struct OverlayGeometry {
  int drawable_width = 0, drawable_height = 0;
  PresentLayout layout;
  int frame_width = 240, frame_height = 160;
  float pixels_per_millimetre = 96.0f / 25.4f;
  std::array<int, 4> safe_insets{};
};

// Segments of a filled circle and of an arc with `radius` drawable pixels.
int fill_circle_segments(float radius);
int arc_segments(float turns, float radius);

class OverlayBase : public HostOverlay {
public:
  bool query() const override { return false; }
  void notify() override {}
  std::array<std::uint8_t, 16> query_block() const override { return {}; }
};

class SdlOverlay final : public OverlayBase {
public:
  SdlOverlay(SDL_Renderer* renderer, const OverlayGeometry& geometry, std::uint64_t time_ms)
      : renderer_(renderer), geometry_(geometry), time_ms_(time_ms) {}

  int drawable_width() const override { return geometry_.drawable_width; }
  int drawable_height() const override { return geometry_.drawable_height; }
  PresentLayout layout() const override { return geometry_.layout; }
  int frame_width() const override { return geometry_.frame_width; }
  int frame_height() const override { return geometry_.frame_height; }
  float pixels_per_millimetre() const override { return geometry_.pixels_per_millimetre; }
  std::array<int, 4> safe_insets() const override { return geometry_.safe_insets; }
  std::uint64_t time_ms() const override { return time_ms_; }
  OverlayPoint map_point(float x, float y, int space) const override;
  void line(float x0, float y0, float x1, float y1, float width, std::uint32_t colour, int space) override;
  void polyline(const OverlayPoint* points, int count, float width, std::uint32_t colour, int space) override;
  void fill_rect(float x, float y, float w, float h, std::uint32_t colour, int space) override;
  void stroke_rect(float x, float y, float w, float h, float width, std::uint32_t colour, int space) override;
  void fill_circle(float cx, float cy, float radius, std::uint32_t colour, int space) override;
  void stroke_circle(float cx, float cy, float radius, float width, std::uint32_t colour, int space) override;
  void arc(float cx, float cy, float radius, float width, float start_turn, float end_turn,
           std::uint32_t colour, int space) override;

  // A length in `space` as drawable pixels.
  float scale_length(float length, int space) const;

private:
  void drawable_line(OverlayPoint a, OverlayPoint b, float width, SDL_Color colour);
  void drawable_disc(OverlayPoint centre, float radius, SDL_Color colour);

  SDL_Renderer* renderer_;
  OverlayGeometry geometry_;
  std::uint64_t time_ms_;
};

} // namespace velmora

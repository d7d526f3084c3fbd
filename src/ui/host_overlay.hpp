#pragma once
// The interface a per-game draw hook paints through at every present:
// the window's geometry, a clock, and primitives in drawable pixels
// (space 1) or in guest-frame pixels (any other space), which the layout
// maps onto the drawable. Colours are 0xAABBGGRR.

#include <array>
#include <cstdint>

#include "host/present_layout.hpp"

namespace velmora {

struct OverlayPoint {
  float x = 0, y = 0;
};

class HostOverlay {
public:
  virtual ~HostOverlay() = default;
  virtual int drawable_width() const = 0;
  virtual int drawable_height() const = 0;
  virtual PresentLayout layout() const = 0;
  virtual int frame_width() const = 0;
  virtual int frame_height() const = 0;
  virtual float pixels_per_millimetre() const = 0;
  virtual std::array<int, 4> safe_insets() const = 0; // left, top, right, bottom
  virtual std::uint64_t time_ms() const = 0;
  virtual OverlayPoint map_point(float x, float y, int space) const = 0;
  virtual void line(float x0, float y0, float x1, float y1, float width, std::uint32_t colour, int space) = 0;
  virtual void polyline(const OverlayPoint* points, int count, float width, std::uint32_t colour,
                        int space) = 0;
  virtual void fill_rect(float x, float y, float w, float h, std::uint32_t colour, int space) = 0;
  virtual void stroke_rect(float x, float y, float w, float h, float width, std::uint32_t colour,
                           int space) = 0;
  virtual void fill_circle(float cx, float cy, float radius, std::uint32_t colour, int space) = 0;
  virtual void stroke_circle(float cx, float cy, float radius, float width, std::uint32_t colour,
                             int space) = 0;
  virtual void arc(float cx, float cy, float radius, float width, float start_turn, float end_turn,
                   std::uint32_t colour, int space) = 0;
  virtual bool query() const = 0;
  virtual void notify() = 0;
  virtual std::array<std::uint8_t, 16> query_block() const = 0;
};

} // namespace velmora

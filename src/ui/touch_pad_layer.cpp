/*
 * Draws the on-screen pad from a callback that stays registered with the window for as long as a
 * TouchPadLayer exists. On a call, draw reads the window's current touch state, sets a renderer
 * scale from pointer pixels to output pixels, and passes geometry and held keys to
 * paint_touch_pad, which builds the controls from filled and outlined shapes with centred labels.
 * Only the label cache is carried from one draw to the next, so position and lighting follow the
 * touch state directly. The scale has to be set before painting and put back to 1 afterwards.
 */
#include "ui/touch_pad_layer.hpp"

#include <algorithm>
#include <string_view>

#include "ui/sdl_overlay.hpp"

namespace velmora {

namespace {

// 0xAABBGGRR.
constexpr std::uint32_t kFill = 0x48FFFFFFu;
constexpr std::uint32_t kLit = 0xB0FFC860u;
constexpr std::uint32_t kEdge = 0xA0FFFFFFu;
constexpr std::uint32_t kText = 0xE0FFFFFFu;

void label(SDL_Renderer* renderer, LabelCache& labels, const FontFace* face, float cx, float cy, float height,
           std::string_view text) {
  if (face == nullptr || height < 4) {
    return;
  }
  // The scale is relative to a height of 8: a bar 40 pixels high passes 24 here and gets scale 3.
  const double scale = height / 8.0;
  // Fetched first because centring needs the image's advance and height; the draw below must use
  // the same text and scale, or the offsets would not match what is drawn.
  const LabelImage& image = labels.small_label(*face, text, scale);
  draw_small_label(renderer, labels, *face, cx - static_cast<float>(image.advance) / 2 - 1,
                   cy - static_cast<float>(image.height) / 2, text, scale, kText, true);
}

void bar(SdlOverlay& o, SDL_Renderer* renderer, LabelCache& labels, const FontFace* face, const PadRect& r,
         bool lit, float edge, std::string_view text) {
  o.fill_rect(r.x, r.y, r.w, r.h, lit ? kLit : kFill, kDrawableSpace);
  o.stroke_rect(r.x, r.y, r.w, r.h, edge, kEdge, kDrawableSpace);
  label(renderer, labels, face, r.x + r.w / 2, r.y + r.h / 2, r.h * 0.6f, text);
}

void button(SdlOverlay& o, SDL_Renderer* renderer, LabelCache& labels, const FontFace* face, float x, float y,
            float radius, bool lit, float edge, std::string_view text) {
  o.fill_circle(x, y, radius, lit ? kLit : kFill, kDrawableSpace);
  o.stroke_circle(x, y, radius, edge, kEdge, kDrawableSpace);
  label(renderer, labels, face, x, y, radius * 0.8f, text);
}

} // namespace

void paint_touch_pad(SdlOverlay& o, SDL_Renderer* renderer, const TouchPadGeometry& pad, std::uint16_t held,
                     const FontFace* face, LabelCache& labels) {
  // The outline grows with the pad but keeps a floor: a radius of 100 gives 4, while anything
  // under 37.5 gives 1.5.
  const float edge = std::max(1.5f, pad.dpad_r * 0.04f);
  // The D-pad: a disc with four arms, the held one lit.
  const float cx = pad.dpad_x, cy = pad.dpad_y;
  const float arm = pad.dpad_draw;
  // With arm 100, half is 36: the centre square is 72 wide and an arm is 72 by 64. The arms start
  // where the square ends, so the translucent fills never overlap and blend twice.
  const float half = arm * 0.36f;
  o.fill_circle(cx, cy, pad.dpad_r, 0x28FFFFFFu, kDrawableSpace);
  o.stroke_circle(cx, cy, pad.dpad_r, edge, 0x60FFFFFFu, kDrawableSpace);
  const struct {
    std::uint16_t bit;
    float x, y, w, h;
  } arms[] = {{kPadUp, cx - half, cy - arm, 2 * half, arm - half},
              {kPadDown, cx - half, cy + half, 2 * half, arm - half},
              {kPadLeft, cx - arm, cy - half, arm - half, 2 * half},
              {kPadRight, cx + half, cy - half, arm - half, 2 * half}};
  o.fill_rect(cx - half, cy - half, 2 * half, 2 * half, kFill, kDrawableSpace);
  for (const auto& a : arms) {
    // Each bit is tested on its own, so a held diagonal lights two arms.
    o.fill_rect(a.x, a.y, a.w, a.h, (held & a.bit) != 0 ? kLit : kFill, kDrawableSpace);
    o.stroke_rect(a.x, a.y, a.w, a.h, edge, kEdge, kDrawableSpace);
  }
  button(o, renderer, labels, face, pad.a_x, pad.a_y, pad.a_r, (held & kPadA) != 0, edge, "A");
  button(o, renderer, labels, face, pad.b_x, pad.b_y, pad.b_r, (held & kPadB) != 0, edge, "B");
  bar(o, renderer, labels, face, pad.l, (held & kPadL) != 0, edge, "L");
  bar(o, renderer, labels, face, pad.r, (held & kPadR) != 0, edge, "R");
  bar(o, renderer, labels, face, pad.select, (held & kPadSelect) != 0, edge, "SELECT");
  bar(o, renderer, labels, face, pad.start, (held & kPadStart) != 0, edge, "START");
}

TouchPadLayer::TouchPadLayer(HostWindow& window, const FontFace* face) : window_(window), face_(face) {
  // The callback captures this, so the object must stay at one address while registered.
  window_.set_overlay_layer(OverlayLayer::TouchPad, [this](SDL_Renderer* r) { draw(r); });
}

// An empty callback replaces the one holding this, so the window must still be alive here.
TouchPadLayer::~TouchPadLayer() { window_.set_overlay_layer(OverlayLayer::TouchPad, {}); }

void TouchPadLayer::draw(SDL_Renderer* renderer) {
  const HostTouch& touch = window_.touch();
  if (!touch.pad_shown()) {
    return;
  }
  const TouchPresentation& at = touch.presentation();
  OverlayGeometry geometry;
  geometry.drawable_width = at.drawable_w;
  geometry.drawable_height = at.drawable_h;
  geometry.layout = at.layout;
  geometry.frame_width = at.frame_w;
  geometry.frame_height = at.frame_h;
  geometry.pixels_per_millimetre = touch.px_per_mm();
  geometry.safe_insets = touch.insets();
  // The pad lives in the pointer mapping's pixels; the renderer may have
  // more of them (a dense display).
  int ow = 0, oh = 0;
  SDL_GetRendererOutputSize(renderer, &ow, &oh);
  // An output 2000 wide over a drawable 1000 wide gives 2. A zero on either side falls back to 1,
  // avoiding a division by zero or a scale that collapses the pad.
  const float sx =
      at.drawable_w > 0 && ow > 0 ? static_cast<float>(ow) / static_cast<float>(at.drawable_w) : 1;
  const float sy =
      at.drawable_h > 0 && oh > 0 ? static_cast<float>(oh) / static_cast<float>(at.drawable_h) : 1;
  SDL_RenderSetScale(renderer, sx, sy);
  SdlOverlay overlay(renderer, geometry, SDL_GetTicks64());
  paint_touch_pad(overlay, renderer, touch.pad_geometry(), touch.pad_keys(), face_, labels_);
  // The scale is renderer state and would otherwise carry over to whatever is drawn next.
  SDL_RenderSetScale(renderer, 1, 1);
}

} // namespace velmora

#include "host/host_touch.hpp"

#include <algorithm>

#include "host/host_log.hpp"
#include "touch/touch_file.hpp"

namespace velmora {

using host_detail::log_line;

void HostTouch::configure(const TouchSwitches& switches, float display_px_per_mm) {
  controls_ = switches.controls;
  if (switches.insets) {
    for (std::size_t i = 0; i < 4; ++i) {
      insets_[i] = std::max((*switches.insets)[i], 0);
    }
  }
  px_per_mm_ = switches.dpi && *switches.dpi >= 40 ? *switches.dpi / 25.4f : display_px_per_mm;
}

void HostTouch::set_up(bool emulation, std::string_view config_text) {
  emulation_ = emulation;
  if (emulation_) {
    // The mouse acts as a finger: SDL turns its left button into touches.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "1");
    controls_ = true;
  }
  // This game's pad is hidden unless config.ini shows it.
  const TouchFileSettings file = parse_touch_file(config_text);
  visibility_saved_ = file.pad_visible.has_value();
  pad_visible_ = visibility_saved_ && controls_ && *file.pad_visible;
  if (file.toggle_x || file.toggle_y) {
    toggle_ = std::pair{file.toggle_x.value_or(1.0f), file.toggle_y.value_or(1.0f)};
  }
  layer_.set_policy(0, 650);
  log_line("host_window: touch policy=%s claims=0x%x pad=%s(%s) emulation=%s px_per_mm=%.2f "
           "insets=%d,%d,%d,%d\n",
           "none", 0u, pad_shown() ? "visible" : "hidden", visibility_saved_ ? "saved" : "default",
           emulation_ ? "on" : "off", static_cast<double>(px_per_mm_), insets_[0], insets_[1], insets_[2],
           insets_[3]);
}

void HostTouch::present_at(const TouchPresentation& p) {
  presentation_ = p;
  TouchGeometry g;
  g.drawable_w = p.drawable_w;
  g.drawable_h = p.drawable_h;
  g.layout_x = p.layout.x;
  g.layout_y = p.layout.y;
  g.layout_w = p.layout.w;
  g.layout_h = p.layout.h;
  g.view_w = p.frame_w;
  g.view_h = p.frame_h;
  g.margin_left = p.margins[0];
  g.margin_top = p.margins[1];
  g.margin_right = p.margins[2];
  g.margin_bottom = p.margins[3];
  g.px_per_mm = px_per_mm_;
  g.inset_left = insets_[0];
  g.inset_top = insets_[1];
  g.inset_right = insets_[2];
  g.inset_bottom = insets_[3];
  layer_.set_geometry(g);
}

TouchPadGeometry HostTouch::pad_geometry() const {
  TouchPadPlacement p;
  p.drawable_w = static_cast<float>(presentation_.drawable_w);
  p.drawable_h = static_cast<float>(presentation_.drawable_h);
  p.layout_x = static_cast<float>(presentation_.layout.x);
  p.layout_y = static_cast<float>(presentation_.layout.y);
  p.layout_w = static_cast<float>(presentation_.layout.w);
  p.layout_h = static_cast<float>(presentation_.layout.h);
  p.inset_left = insets_[0];
  p.inset_top = insets_[1];
  p.inset_right = insets_[2];
  p.inset_bottom = insets_[3];
  p.px_per_mm = px_per_mm_;
  p.toggle = toggle_;
  return compute_touch_pad(p);
}

void HostTouch::log_pad() const {
  if (!pad_shown()) {
    return;
  }
  const TouchPadGeometry g = pad_geometry();
  const auto d = [](float v) { return static_cast<double>(v); };
  log_line("host_window: pad insets=%d,%d,%d,%d dpad=%.0f,%.0f r=%.0f a=%.0f,%.0f b=%.0f,%.0f r=%.0f "
           "select=%.0f,%.0f start=%.0f,%.0f\n",
           insets_[0], insets_[1], insets_[2], insets_[3], d(g.dpad_x), d(g.dpad_y), d(g.dpad_r), d(g.a_x),
           d(g.a_y), d(g.b_x), d(g.b_y), d(g.a_r), d(g.select.x + g.select.w / 2),
           d(g.select.y + g.select.h / 2), d(g.start.x + g.start.w / 2), d(g.start.y + g.start.h / 2));
}

void HostTouch::on_finger(const SDL_TouchFingerEvent& finger, int drawable_w, int drawable_h) {
  if (!active()) {
    return;
  }
  const float x = finger.x * static_cast<float>(drawable_w);
  const float y = finger.y * static_cast<float>(drawable_h);
  const auto id = static_cast<std::int64_t>(finger.fingerId);
  const PointerSource source =
      finger.touchId == SDL_MOUSE_TOUCHID ? PointerSource::Mouse : PointerSource::Finger;
  PadFingerResult result = PadFingerResult::Dropped;
  PointerPhase phase = PointerPhase::Down;
  switch (finger.type) {
  case SDL_FINGERDOWN:
    result = fingers_.down(id, x, y, pad_shown(), pad_geometry());
    break;
  case SDL_FINGERMOTION:
    result = fingers_.motion(id, x, y, pad_geometry());
    phase = PointerPhase::Move;
    break;
  case SDL_FINGERUP:
    result = fingers_.up(id);
    phase = PointerPhase::Up;
    break;
  default:
    return;
  }
  if (result != PadFingerResult::Forward) {
    return;
  }
  PointerEvent e;
  e.t_ms = layer_.now_ms();
  e.pointer = static_cast<std::int32_t>(static_cast<std::uint64_t>(finger.fingerId) & 0x7FFFFFFFu);
  e.phase = phase;
  e.source = source;
  e.dx = x;
  e.dy = y;
  TouchGeometry g = layer_.geometry();
  const ViewPoint v = drawable_to_view(g, x, y);
  e.vx = v.x;
  e.vy = v.y;
  e.in_view = v.in_view;
  layer_.submit(e);
}

void HostTouch::on_mouse_button(const SDL_MouseButtonEvent& button, float x, float y) {
  if (!emulation_ || button.which == SDL_TOUCH_MOUSEID ||
      (button.button != SDL_BUTTON_RIGHT && button.button != SDL_BUTTON_MIDDLE)) {
    return;
  }
  const bool two = button.button == SDL_BUTTON_RIGHT;
  const ViewPoint v = drawable_to_view(layer_.geometry(), x, y);
  Gesture g;
  g.kind = two ? GestureKind::TwoFingerTap : GestureKind::ThreeFingerTap;
  g.t_ms = layer_.now_ms();
  g.x = g.start_x = v.x;
  g.y = g.start_y = v.y;
  g.dx = g.start_dx = x;
  g.dy = g.start_dy = y;
  g.fingers = two ? 2 : 3;
  g.start_in_view = v.in_view;
  g.source = PointerSource::Mouse;
  layer_.inject(g);
}

void HostTouch::back() {
  Gesture g;
  g.kind = GestureKind::Back;
  g.t_ms = layer_.now_ms();
  layer_.inject(g);
}

void HostTouch::tick() {
  if (active()) {
    layer_.tick(layer_.now_ms());
  }
}

void HostTouch::cancel_all() {
  layer_.cancel_all(layer_.now_ms());
  fingers_.clear();
}

} // namespace velmora

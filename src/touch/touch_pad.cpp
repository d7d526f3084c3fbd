/*
 * Lays the pad out in drawable pixels, tells which keys a point presses and tracks the fingers on
 * it. The finger tracker runs the hit test on downs while the pad is live and on motions of pad
 * fingers. Whether a finger belongs to the pad is settled at its down and holds until its up, a
 * new down or a clear. The masks are stored per finger, so a changed geometry alone does not alter
 * what is held.
 */
#include "touch/touch_pad.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

TouchPadGeometry compute_touch_pad(const TouchPadPlacement& p) {
  TouchPadGeometry pad;
  const float g = std::isfinite(p.px_per_mm) ? std::max(p.px_per_mm, 1.0f) : 1.0f;
  const float W = p.drawable_w;
  const float H = p.drawable_h;
  const auto left = static_cast<float>(p.inset_left);
  const auto top = static_cast<float>(p.inset_top);
  const float right = W - static_cast<float>(p.inset_right);
  const float bottom = H - static_cast<float>(p.inset_bottom);
  const bool portrait = W < H;

  float b = 1.0f;
  if (portrait) {
    // At 10 px per mm, 500 px of width is 50 mm and gives b = 0.78; 35 mm free below the picture
    // then lowers it to 0.70. Under 32.5 mm, which is 0.65 of 50, the height no longer shrinks the
    // pad.
    b = std::clamp((right - left) / g / 63.95f, 0.65f, 1.0f);
    const float free_mm = (bottom - (p.layout_y + p.layout_h)) / g;
    if (free_mm >= 32.5f && free_mm / 50.0f < b) {
      b = free_mm / 50.0f;
    }
  }
  const float R = 11.5f * b * g;
  const float r = 6.5f * b * g;
  const float m = 4.0f * b * g;
  const float shoulder_w = 18.0f * b * g, shoulder_h = 7.5f * b * g;
  const float small_w = 11.0f * b * g, small_h = 4.5f * b * g;
  pad.dpad_r = R;
  pad.dpad_draw = 9.0f * b * g;
  pad.a_r = pad.b_r = r;

  float y_s = 0;
  if (portrait) {
    // The controls need 50 b mm of height. Where the picture leaves less, their top moves up over
    // it: with 20 mm free and b = 0.78, by 19 mm.
    const float K = std::min(p.layout_y + p.layout_h, bottom - 50.0f * b * g);
    pad.l = {left + m, K, shoulder_w, shoulder_h};
    pad.r = {right - m - shoulder_w, K, shoulder_w, shoulder_h};
    y_s = bottom - 0.75f * m - small_h;
    const float y_c = (K + shoulder_h + y_s) / 2.0f;
    pad.dpad_x = left + m + R;
    pad.dpad_y = y_c;
    pad.a_x = right - m - r;
    pad.a_y = y_c - 0.9f * r;
    pad.b_x = pad.a_x - 2.3f * r;
    pad.b_y = y_c + 0.9f * r;
  } else {
    const float s_l = std::max(p.layout_x - left, 0.0f);
    const float s_r = std::max(right - (p.layout_x + p.layout_w), 0.0f);
    // Centred in the free strip beside the picture, or held m from the inset edge when the strip
    // is too narrow, which at 10 px per mm means under 310 px.
    pad.dpad_x = s_l < 2.0f * (R + m) ? left + m + R : left + s_l / 2.0f;
    // Half the width of the A and B pair: 1.15 r to a centre plus r to the rim is 2.15 x 6.5 mm,
    // as b stays 1 in landscape.
    const float cluster = 13.975f * g;
    const float c_x = s_r < 2.0f * (cluster + m) ? right - m - cluster : right - s_r / 2.0f;
    pad.a_x = c_x + 1.15f * r;
    pad.b_x = c_x - 1.15f * r;
    const float y_c = bottom - m - R - 6.0f * g;
    pad.dpad_y = y_c;
    pad.a_y = y_c - 0.9f * r;
    pad.b_y = y_c + 0.9f * r;
    pad.l = {left + m, top + m, shoulder_w, shoulder_h};
    pad.r = {right - m - shoulder_w, top + m, shoulder_w, shoulder_h};
    y_s = bottom - m - small_h;
  }
  const float mid = (right + left) / 2.0f;
  pad.select = {mid - small_w - 3.0f * g, y_s, small_w, small_h};
  pad.start = {mid + 3.0f * g, y_s, small_w, small_h};

  const float tw = 8.0f * g, th = 5.76f * g;
  if (p.toggle) {
    const float area_w = std::max(right - left, 0.0f);
    const float area_h = std::max(bottom - top, 0.0f);
    const float fx = std::clamp(p.toggle->first, 0.0f, 1.0f);
    const float fy = std::clamp(p.toggle->second, 0.0f, 1.0f);
    // The fractions place the toggle's centre, then the clamp keeps its box inside the insets: fx
    // = 1 ends at right - tw. The inner max keeps the upper bound from falling below the lower,
    // which std::clamp requires.
    const float x = std::clamp(left + fx * area_w - tw / 2.0f, left, std::max(left, right - tw));
    const float y = std::clamp(top + fy * area_h - th / 2.0f, top, std::max(top, bottom - th));
    pad.toggle = {x, y, tw, th};
  } else {
    pad.toggle = {right - 3.0f * g - tw, bottom - 3.0f * g - th, tw, th};
  }
  pad.slop = 2.0f * g;
  return pad;
}

namespace {
bool in_grown_rect(const PadRect& rect, float s, float x, float y) {
  return x >= rect.x - s && x <= rect.x + rect.w + s && y >= rect.y - s && y <= rect.y + rect.h + s;
}
bool in_circle(float cx, float cy, float radius, float x, float y) {
  const float dx = x - cx;
  const float dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}
} // namespace

std::uint16_t touch_pad_hit(const TouchPadGeometry& pad, float x, float y) {
  std::uint16_t mask = 0;
  const float R = pad.dpad_r;
  const float dx = x - pad.dpad_x;
  const float dy = y - pad.dpad_y;
  if (std::fabs(dx) <= 1.35f * R && std::fabs(dy) <= 1.35f * R) {
    const float dead = 0.18f * R;
    // The longer axis wins and a tie goes to vertical, so the D-pad gives at most one direction.
    // With R = 100, an offset of (50, 30) is right, (50, 50) is down and (10, 5) is nothing.
    if (std::fabs(dx) > std::fabs(dy)) {
      mask |= dx > dead ? kPadRight : (dx < -dead ? kPadLeft : 0);
    } else {
      mask |= dy < -dead ? kPadUp : (dy > dead ? kPadDown : 0);
    }
  }
  if (in_circle(pad.a_x, pad.a_y, 1.3f * pad.a_r, x, y)) {
    mask |= kPadA;
  }
  if (in_circle(pad.b_x, pad.b_y, 1.3f * pad.b_r, x, y)) {
    mask |= kPadB;
  }
  const struct {
    const PadRect& rect;
    std::uint16_t bit;
  } rects[] = {{pad.select, kPadSelect}, {pad.start, kPadStart}, {pad.r, kPadR}, {pad.l, kPadL}};
  for (const auto& e : rects) {
    if (in_grown_rect(e.rect, pad.slop, x, y)) {
      mask |= e.bit;
    }
  }
  return mask;
}

TouchPadFingers::Finger* TouchPadFingers::find(std::int64_t id) {
  for (Finger& f : fingers_) {
    // Free slots have id 0, so without the in_use test a finger with id 0 would match one.
    if (f.in_use && f.id == id) {
      return &f;
    }
  }
  return nullptr;
}

PadFingerResult TouchPadFingers::down(std::int64_t finger, float x, float y, bool pad_live,
                                      const TouchPadGeometry& pad) {
  // A second down with a known id restarts its slot. With all slots taken a new finger is dropped,
  // and so are its motion and up, as find does not know it.
  Finger* f = find(finger);
  if (f == nullptr) {
    const auto free =
        std::find_if(fingers_.begin(), fingers_.end(), [](const Finger& s) { return !s.in_use; });
    if (free == fingers_.end()) {
      return PadFingerResult::Dropped;
    }
    f = &*free;
  }
  *f = Finger{};
  f->in_use = true;
  f->id = finger;
  f->x = x;
  f->y = y;
  const std::uint16_t mask = pad_live ? touch_pad_hit(pad, x, y) : 0;
  if (mask != 0) {
    f->pad = true;
    f->mask = mask;
    return PadFingerResult::Pad;
  }
  f->forwarded = true;
  return PadFingerResult::Forward;
}

PadFingerResult TouchPadFingers::motion(std::int64_t finger, float x, float y, const TouchPadGeometry& pad) {
  Finger* f = find(finger);
  if (f == nullptr) {
    return PadFingerResult::Dropped;
  }
  f->x = x;
  f->y = y;
  if (f->pad) {
    // A pad finger that slides off the buttons gets mask 0 but stays a pad finger; a forwarded one
    // that slides onto a button presses nothing.
    f->mask = touch_pad_hit(pad, x, y); // sliding between buttons
    return PadFingerResult::Pad;
  }
  return PadFingerResult::Forward;
}

PadFingerResult TouchPadFingers::up(std::int64_t finger) {
  Finger* f = find(finger);
  if (f == nullptr) {
    return PadFingerResult::Dropped;
  }
  const bool pad = f->pad;
  *f = Finger{};
  return pad ? PadFingerResult::Pad : PadFingerResult::Forward;
}

std::uint16_t TouchPadFingers::held() const {
  std::uint16_t mask = 0;
  for (const Finger& f : fingers_) {
    if (f.in_use && f.pad) {
      mask |= f.mask;
    }
  }
  return mask;
}

} // namespace velmora

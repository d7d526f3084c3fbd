/*
 * Turns pointer events into taps, long presses, drags, swipes and multi-finger taps, appended to
 * the caller's list. A Down claims a slot, later events of that pointer update it, and an Up or
 * Cancel frees it. Long presses come from tick alone, so it must be called while fingers rest. The
 * slots share one sequence state, from the first finger down to the last one gone; once a second
 * finger joins, single-finger gestures stay off until that sequence ends.
 */
#include "touch/gesture_recogniser.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

GestureRecogniser::Slot* GestureRecogniser::find(std::int32_t pointer) {
  for (Slot& s : slots_) {
    if (s.in_use && s.pointer == pointer) {
      return &s;
    }
  }
  return nullptr;
}

std::size_t GestureRecogniser::active_pointers() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.in_use; }));
}

Gesture GestureRecogniser::gesture_of(const Slot& slot, GestureKind kind, std::uint32_t t) const {
  Gesture g;
  g.kind = kind;
  g.pointer = slot.pointer;
  g.t_ms = t;
  g.x = slot.vx;
  g.y = slot.vy;
  g.start_x = slot.start_vx;
  g.start_y = slot.start_vy;
  g.dx = slot.dx;
  g.dy = slot.dy;
  g.start_dx = slot.start_dx;
  g.start_dy = slot.start_dy;
  // Unsigned subtraction keeps the duration right when the millisecond clock wraps: down at
  // 4294967290 and now 10 gives 16.
  g.duration_ms = t - slot.down_t;
  g.start_in_view = slot.start_in_view;
  g.source = slot.source;
  return g;
}

void GestureRecogniser::on_event(const PointerEvent& event, std::vector<Gesture>& out) {
  if (event.phase == PointerPhase::Down) {
    down(event, out);
    return;
  }
  Slot* slot = find(event.pointer);
  // Pointers without a slot, such as an eleventh finger or one dropped by cancel_all, are ignored
  // until their next Down.
  if (slot == nullptr) {
    return;
  }
  if (event.phase == PointerPhase::Cancel) {
    // Only a drag or long press has already been reported, so a finger that merely rested
    // disappears without a gesture.
    if (!multi_ && (slot->dragging || slot->long_pressed)) {
      out.push_back(gesture_of(*slot, GestureKind::Cancel, event.t_ms));
    }
    slot->in_use = false;
    if (active_pointers() == 0) {
      end_sequence();
    }
    return;
  }
  move_or_up(*slot, event, out);
}

void GestureRecogniser::down(const PointerEvent& event, std::vector<Gesture>& out) {
  Slot* slot = find(event.pointer);
  // A repeated Down for a pointer already held restarts its slot, while the sequence keeps its
  // first_down_.
  if (slot == nullptr) {
    const auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.in_use; });
    if (free == slots_.end()) {
      return;
    }
    slot = &*free;
  }
  *slot = Slot{};
  slot->in_use = true;
  slot->pointer = event.pointer;
  slot->source = event.source;
  slot->start_dx = slot->dx = event.dx;
  slot->start_dy = slot->dy = event.dy;
  slot->start_vx = slot->vx = event.vx;
  slot->start_vy = slot->vy = event.vy;
  slot->start_in_view = event.in_view;
  slot->down_t = slot->last_t = event.t_ms;
  slot->samples[0] = {event.dx, event.dy, event.t_ms};
  slot->sample_count = 1;
  const std::size_t n = active_pointers();
  if (!sequence_active_) {
    sequence_active_ = true;
    first_down_ = event.t_ms;
    peak_ = 1;
    multi_ = false;
    disqualified_ = false;
  } else if (n >= 2) {
    if (!multi_) {
      // A second finger turns the sequence into a multi-finger one: what the
      // others were doing alone ends here.
      for (Slot& other : slots_) {
        if (!other.in_use || &other == slot) {
          continue;
        }
        if (other.dragging || other.long_pressed) {
          out.push_back(gesture_of(other, GestureKind::Cancel, event.t_ms));
        }
        other.dragging = false;
      }
      multi_ = true;
    }
    // Measured from the first finger: with the default 200, a third finger landing 201 ms after it
    // rules out a multi-finger tap.
    if (event.t_ms - first_down_ > tuning_.second_finger_ms) {
      disqualified_ = true;
    }
  }
  peak_ = std::max(peak_, n);
}

void GestureRecogniser::move_or_up(Slot& slot, const PointerEvent& event, std::vector<Gesture>& out) {
  const std::uint32_t t = event.t_ms;
  slot.dx = event.dx;
  slot.dy = event.dy;
  slot.vx = event.vx;
  slot.vy = event.vy;
  slot.last_t = t;
  slot.newest = (slot.newest + 1) % kSamples;
  slot.samples[slot.newest] = {event.dx, event.dy, t};
  slot.sample_count = std::min(slot.sample_count + 1, kSamples);

  const float ppm = tuning_.px_per_mm;
  const float ox = slot.dx - slot.start_dx;
  const float oy = slot.dy - slot.start_dy;
  const float slop = tuning_.slop_mm * ppm;
  // The defaults allow 2.5 * 6 = 15 pixels of drift. Returning to the start does not clear moved,
  // so the touch cannot become a tap again.
  if (!slot.moved && ox * ox + oy * oy > slop * slop) {
    slot.moved = true;
    disqualified_ = true;
  }
  const bool up = event.phase == PointerPhase::Up;
  if (!multi_ && slot.moved && !slot.long_pressed) {
    if (slot.dragging && !up) {
      out.push_back(gesture_of(slot, GestureKind::DragMove, t));
    } else if (!slot.dragging) {
      // This can happen on the Up itself; DragEnd then follows below, so it never comes without a
      // DragBegin.
      slot.dragging = true;
      out.push_back(gesture_of(slot, GestureKind::DragBegin, t));
    }
  }
  if (!up) {
    return;
  }
  if (!multi_ && slot.dragging) {
    // Release speed over the samples of the last 100 ms.
    std::size_t at = slot.newest;
    // Walks back through the ring, at most to the oldest stored sample. With an Up at 1000 and
    // samples at 910 and 890, it stops at 910; 45 pixels over those 90 ms make 500 per second, or
    // 125 view pixels at scale 0.25.
    for (std::size_t steps = 0; steps + 1 < slot.sample_count; ++steps) {
      const std::size_t earlier = (at + kSamples - 1) % kSamples;
      if (t - slot.samples[earlier].t >= 101) {
        break;
      }
      at = earlier;
    }
    const std::uint32_t dt = t - slot.samples[at].t;
    const float speed_x = dt == 0 ? 0.0f : (slot.dx - slot.samples[at].x) * 1000.0f / static_cast<float>(dt);
    const float speed_y = dt == 0 ? 0.0f : (slot.dy - slot.samples[at].y) * 1000.0f / static_cast<float>(dt);
    Gesture end = gesture_of(slot, GestureKind::DragEnd, t);
    end.velocity_x = speed_x * tuning_.view_scale;
    end.velocity_y = speed_y * tuning_.view_scale;
    out.push_back(end);
    const float ax = std::fabs(ox);
    const float ay = std::fabs(oy);
    const float reach = tuning_.swipe_mm * ppm;
    const float fast = tuning_.swipe_mm_per_s * ppm;
    // Needs distance, speed and a clear axis: by default 48 pixels, 720 pixels per second, and one
    // offset at least twice the other. An offset of (-50, 20) can be a left swipe, (-50, 30)
    // cannot.
    if (ox * ox + oy * oy >= reach * reach && speed_x * speed_x + speed_y * speed_y >= fast * fast &&
        (ax >= 2 * ay || ay >= 2 * ax)) {
      Gesture swipe = end;
      swipe.kind = GestureKind::Swipe;
      swipe.swipe = ay < ax ? (ox < 0 ? SwipeDirection::Left : SwipeDirection::Right)
                            : (oy < 0 ? SwipeDirection::Up : SwipeDirection::Down);
      out.push_back(swipe);
    }
  } else if (!multi_ && !slot.moved && !slot.long_pressed) {
    out.push_back(gesture_of(slot, GestureKind::Tap, t));
  }
  release(slot, t, out);
}

void GestureRecogniser::release(Slot& slot, std::uint32_t t, std::vector<Gesture>& out) {
  // Freed before counting so that only other fingers keep the sequence open; the slot's values
  // remain readable for the gesture below.
  slot.in_use = false;
  if (active_pointers() != 0) {
    return;
  }
  // Decided when the last finger lifts: downs at 1000 and 1150 and a last Up at 1400 pass the
  // default limits. Peaks above three also report ThreeFingerTap, with the real count in fingers.
  if (multi_ && !disqualified_ && t - first_down_ <= tuning_.multi_tap_ms && peak_ >= 2) {
    Gesture g = gesture_of(slot, peak_ == 2 ? GestureKind::TwoFingerTap : GestureKind::ThreeFingerTap, t);
    g.duration_ms = t - first_down_;
    g.fingers = static_cast<std::uint8_t>(std::min<std::size_t>(peak_, kSlots));
    out.push_back(g);
  }
  end_sequence();
}

void GestureRecogniser::tick(std::uint32_t now_ms, std::vector<Gesture>& out) {
  if (multi_) {
    return;
  }
  for (Slot& s : slots_) {
    // Marking the slot makes the press fire once and keeps move_or_up from adding a drag or tap
    // afterwards.
    if (s.in_use && !s.moved && !s.long_pressed && now_ms - s.down_t >= tuning_.long_press_ms) {
      s.long_pressed = true;
      out.push_back(gesture_of(s, GestureKind::LongPress, now_ms));
    }
  }
}

void GestureRecogniser::cancel_all(std::uint32_t now_ms, std::vector<Gesture>& out) {
  for (Slot& s : slots_) {
    if (s.in_use && !multi_ && (s.dragging || s.long_pressed)) {
      out.push_back(gesture_of(s, GestureKind::Cancel, now_ms));
    }
    s.in_use = false;
  }
  end_sequence();
}

} // namespace velmora

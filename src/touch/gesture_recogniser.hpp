#pragma once
// Gestures from pointer events: ten pointer slots, each with its start,
// its current position and its last six samples, and the state of the
// touch sequence (first down to last up) that multi-finger taps need.
// Thresholds are in millimetres and milliseconds; positions are drawable
// pixels. Time comes only from the events and from `tick`.

#include <array>
#include <cstdint>
#include <vector>

#include "touch/touch_events.hpp"

namespace velmora {

struct GestureTuning {
  float px_per_mm = 6.0f;
  float view_scale = 0.25f; // view pixels per drawable pixel, for velocities
  float slop_mm = 2.5f;
  std::uint32_t long_press_ms = 650;
  float swipe_mm = 8.0f;
  float swipe_mm_per_s = 120.0f;
  std::uint32_t second_finger_ms = 200;
  std::uint32_t multi_tap_ms = 450;
};

class GestureRecogniser {
public:
  static constexpr std::size_t kSlots = 10;
  static constexpr std::size_t kSamples = 6;

  GestureTuning& tuning() { return tuning_; }
  const GestureTuning& tuning() const { return tuning_; }

  // The gestures one event yields go to `out` (appended).
  void on_event(const PointerEvent& event, std::vector<Gesture>& out);
  // Long presses of pointers held still.
  void tick(std::uint32_t now_ms, std::vector<Gesture>& out);
  // Ends every pointer and the sequence.
  void cancel_all(std::uint32_t now_ms, std::vector<Gesture>& out);
  std::size_t active_pointers() const;

private:
  struct Sample {
    float x = 0, y = 0;
    std::uint32_t t = 0;
  };
  struct Slot {
    bool in_use = false;
    std::int32_t pointer = 0;
    PointerSource source = PointerSource::Finger;
    float start_dx = 0, start_dy = 0, start_vx = 0, start_vy = 0;
    float dx = 0, dy = 0, vx = 0, vy = 0;
    bool start_in_view = false;
    std::uint32_t down_t = 0, last_t = 0;
    bool moved = false, dragging = false, long_pressed = false;
    std::array<Sample, kSamples> samples{};
    std::size_t sample_count = 0, newest = 0;
  };

  Slot* find(std::int32_t pointer);
  void down(const PointerEvent& event, std::vector<Gesture>& out);
  void move_or_up(Slot& slot, const PointerEvent& event, std::vector<Gesture>& out);
  void release(Slot& slot, std::uint32_t t, std::vector<Gesture>& out);
  Gesture gesture_of(const Slot& slot, GestureKind kind, std::uint32_t t) const;
  void end_sequence() {
    sequence_active_ = false;
    multi_ = false;
  }

  GestureTuning tuning_;
  std::array<Slot, kSlots> slots_{};
  bool sequence_active_ = false;
  std::uint32_t first_down_ = 0;
  std::size_t peak_ = 0;
  bool multi_ = false;
  bool disqualified_ = false;
};

} // namespace velmora

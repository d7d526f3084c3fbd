#pragma once
// The process's touch layer: every pointer event and gesture in rings that
// keep the newest, the recogniser between them, the steps the debug
// server's timed commands queue (played one frame at a time by `play_frame`)
// and the reports the server answers with. One mutex serialises it all:
// the window thread submits and ticks, the server thread reads and queues.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "touch/gesture_recogniser.hpp"
#include "touch/touch_events.hpp"

namespace velmora {

// One queued pointer change: at `frame_offset` frames after it was queued.
// x and y are view pixels, or drawable pixels with `drawable`.
struct TouchStep {
  std::uint64_t frame_offset = 0;
  PointerPhase phase = PointerPhase::Down;
  std::int32_t pointer = 0;
  float x = 0, y = 0;
  bool drawable = false;
};

class TouchLayer {
public:
  static constexpr std::size_t kEventRing = 8192;
  static constexpr std::size_t kGestureRing = 4096;
  static constexpr std::size_t kSynthRing = 16384;
  static constexpr std::size_t kMaxPendingSteps = 65536;
  static constexpr std::uint64_t kDefaultPage = 512;

  // `clock` gives milliseconds since the layer's epoch; by default the
  // steady clock from its first reading.
  explicit TouchLayer(std::function<std::uint32_t()> clock = {});

  std::uint32_t now_ms() const;
  void set_policy(std::uint32_t claims, std::uint32_t long_press_ms);
  void set_geometry(const TouchGeometry& geometry);
  TouchGeometry geometry() const;

  // Records one event (its seq is given here) and the gestures it yields.
  // An event whose positions are no finite numbers is dropped: false.
  bool submit(PointerEvent event);
  // A pointer change at view (or, with `drawable`, drawable) pixels, now.
  bool submit_at(PointerPhase phase, std::int32_t pointer, PointerSource source, float x, float y,
                 bool drawable);
  void inject(Gesture gesture);
  void tick(std::uint32_t now_ms);
  void cancel_all(std::uint32_t now_ms);

  // False (nothing queued) when the steps would pass kMaxPendingSteps.
  bool queue_steps(const std::vector<TouchStep>& steps);
  std::size_t pending_steps() const;
  // One frame of the queue: the steps that are due are submitted now, in
  // the order of their frames and then of their queuing. Returns how many.
  std::size_t play_frame();
  // Set by whoever calls play_frame once per frame.
  void set_script_clock(bool on);

  std::string status_json() const;
  std::string events_json(std::uint64_t since, std::uint64_t limit) const;
  std::string gestures_json(std::uint64_t since, std::uint64_t limit) const;
  std::string key_synth_json(std::uint64_t since_frame, std::uint64_t limit) const;

  std::uint64_t event_count() const;
  std::uint64_t gesture_count() const;

private:
  bool submit_locked(PointerEvent event);
  void record_locked(Gesture gesture);
  void record_all_locked();
  PointerEvent event_at_locked(PointerPhase phase, std::int32_t pointer, PointerSource source, float x,
                               float y, bool drawable) const;

  mutable std::mutex mutex_;
  std::function<std::uint32_t()> clock_;
  std::uint32_t claims_ = 0;
  TouchGeometry geometry_;
  GestureRecogniser recogniser_;
  std::vector<PointerEvent> events_;
  std::uint64_t next_event_ = 1;
  std::vector<Gesture> gestures_;
  std::uint64_t next_gesture_ = 1;
  std::vector<Gesture> yielded_;
  // By the frame each is due at; equal frames keep their queuing order.
  std::multimap<std::uint64_t, TouchStep> queue_;
  std::uint64_t script_frame_ = 0;
  bool script_clock_ = false;
};

// The process-wide layer, made at its first use.
TouchLayer& touch_layer();

} // namespace velmora

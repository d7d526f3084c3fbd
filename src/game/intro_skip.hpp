#pragma once
// The intro-skip assistant: while one of the game's opening scenes is on
// screen it offers Space to skip them; once accepted it presses the game's
// own confirm buttons in a slow rhythm while the frame loop runs at full
// fast-forward, until the game leaves the opening scenes, the player
// interrupts or a minute of guest time has passed.

#include <cstdint>

namespace velmora {

// The scene codes of the opening.
bool is_opening_scene(std::uint32_t scene);

class IntroSkipAssistant {
public:
  // A run resumed from a state does not wait for an opening scene first.
  explicit IntroSkipAssistant(bool waiting = true) : waiting_(waiting) {}

  // The state step, with the game's `scene` and `next_scene`, the guest
  // frame number and the process-wide emulation epoch.
  void update(std::uint32_t scene, std::uint32_t next_scene, std::uint64_t frame, std::uint64_t epoch);
  // Whether Space is offered for skipping.
  bool offer() const { return !done_ && (waiting_ || is_opening_scene(scene_)); }
  // The player accepted: the skip starts at `frame` unless it cannot.
  // True when it started.
  bool accept(std::uint64_t frame);
  // The player interrupted (menu, pause, replay, quit, a load, a rewind).
  void cancel() { active_ = false; }
  // The KEYINPUT value (active low) to write while active: Start (A in
  // scene 13) held for 6 of every 24 guest frames while no scene change
  // is pending.
  std::uint16_t keys(std::uint64_t frame) const;

  bool active() const { return active_; }
  bool done() const { return done_; }
  bool waiting() const { return waiting_; }
  std::uint32_t scene() const { return scene_; }

  static constexpr std::uint64_t kTimeLimitFrames = 3600;

private:
  bool waiting_;
  bool done_ = false;
  bool active_ = false;
  bool seen_ = false;
  std::uint64_t epoch_ = 0;
  std::uint64_t start_frame_ = 0;
  std::uint32_t scene_ = 0;
  std::uint32_t next_scene_ = 0;
};

} // namespace velmora

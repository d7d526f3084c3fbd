#pragma once
// The window's title and, when asked for, its speed read-out: the guest
// frames the presented images advanced by, over half-second spans.

#include <SDL.h>

#include <cstdint>
#include <string>

namespace velmora {

// The title with its speed read-out: "BASE - 59.7 fps", "BASE - 239.0 fps x4"
// while fast-forwarding, "BASE - paused".
std::string speed_title(const std::string& base, double guest_fps, bool paused, int fast_forward_factor);

class WindowTitle {
public:
  // Plain ASCII: window managers that read the legacy title property
  // garble anything else, and some then keep the old title.
  void set_base(const std::string& title);
  const std::string& base() const { return base_; }

  // On change the count starts again; off puts the plain title back.
  void set_fps_shown(bool on, std::uint64_t now_ns, SDL_Window* window);
  bool fps_shown() const { return fps_shown_; }
  // What the read-out says besides the guest's speed: paused, or the
  // fast-forward factor (1 when not fast-forwarding).
  void set_speed(bool paused, int fast_forward_factor);
  // One present of guest frame `sequence` (-1 when unknown).
  void on_present(std::int64_t sequence, std::uint64_t now_ns, SDL_Window* window);
  void restart(std::uint64_t now_ns) { tick_ns_ = now_ns; }

private:
  std::string base_;
  bool fps_shown_ = false;
  std::uint64_t guest_frames_ = 0;
  std::int64_t last_sequence_ = -1;
  bool paused_ = false;
  int factor_ = 1;
  std::uint64_t tick_ns_ = 0; // the last read-out
};

} // namespace velmora

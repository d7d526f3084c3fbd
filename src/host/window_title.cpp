#include "host/window_title.hpp"

#include <cstdio>

#include "support/text.hpp"

namespace velmora {

std::string speed_title(const std::string& base, double guest_fps, bool paused, int fast_forward_factor) {
  if (paused) {
    return base + " - paused";
  }
  char speed[64];
  std::snprintf(speed, sizeof speed, " - %.1f fps", guest_fps);
  std::string title = base + speed;
  if (fast_forward_factor > 1) {
    title += " x" + std::to_string(fast_forward_factor);
  }
  return title;
}

void WindowTitle::set_base(const std::string& title) { base_ = ascii_text(title); }

void WindowTitle::set_fps_shown(bool on, std::uint64_t now_ns, SDL_Window* window) {
  if (on == fps_shown_) {
    return;
  }
  fps_shown_ = on;
  guest_frames_ = 0;
  last_sequence_ = -1;
  tick_ns_ = now_ns;
  if (!on && window != nullptr) {
    SDL_SetWindowTitle(window, base_.c_str());
  }
}

void WindowTitle::set_speed(bool paused, int fast_forward_factor) {
  paused_ = paused;
  factor_ = fast_forward_factor;
}

// Fast-forward presents every few frames and a pause repeats one, so the
// read-out counts guest frames, not presents. A jump (a loaded state)
// counts for nothing.
void WindowTitle::on_present(std::int64_t sequence, std::uint64_t now_ns, SDL_Window* window) {
  if (!fps_shown_) {
    return;
  }
  if (last_sequence_ < 0) {
    guest_frames_ += sequence >= 0 ? 1 : 0; // the first image since the read-out started
  } else if (sequence > last_sequence_ && sequence - last_sequence_ <= 16) {
    guest_frames_ += static_cast<std::uint64_t>(sequence - last_sequence_);
  }
  last_sequence_ = sequence;
  const std::uint64_t elapsed_ns = now_ns - tick_ns_;
  if (elapsed_ns >= 500'000'000) {
    const std::string title =
        speed_title(base_, guest_frames_ * 1e9 / static_cast<double>(elapsed_ns), paused_, factor_);
    SDL_SetWindowTitle(window, title.c_str());
    guest_frames_ = 0;
    tick_ns_ = now_ns;
  }
}

} // namespace velmora

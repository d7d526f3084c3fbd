/*
 * Switches an SDL window between windowed, borderless and exclusive fullscreen, and works out
 * window sizes that fit the display. The functions keep no state of their own: the mode is read
 * back from SDL's window flags, and a caller that wants to undo a change takes a placement
 * snapshot first and hands it back later. Failures come back as a false result or a status text.
 */
#include "host/display_modes.hpp"

#include <algorithm>

#include "host/host_log.hpp"

namespace velmora {

using host_detail::log_line;

int window_mode_of(Uint32 flags) {
  // The desktop value contains the plain fullscreen bit, so a mere overlap is not enough: 0x1001
  // gives 1, while 0x0001 alone gives 2.
  const Uint32 both = SDL_WINDOW_FULLSCREEN_DESKTOP;
  return (flags & both) == both ? 1 : ((flags & both) != 0 ? 2 : 0);
}

bool set_window_mode(SDL_Window* window, int mode, int previous_mode, int scale, int frame_w, int frame_h) {
  const Uint32 flags =
      mode == 0 ? 0u : static_cast<Uint32>(mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
  if (SDL_SetWindowFullscreen(window, flags) != 0) {
    return false;
  }
  // Only a return from fullscreen resizes; a window that was already windowed keeps the size the
  // player gave it.
  if (mode == 0 && previous_mode != 0) {
    // Without a window manager nothing gives the window its size back: it
    // would keep the screen's and the picture would follow that.
    SDL_SetWindowSize(window, scale * frame_w, scale * frame_h);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  // Indexed by mode, so mode must be 0 to 2.
  static const char* const names[] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
  log_line("host_window: display %s\n", names[mode]);
  return true;
}

WindowPlacement window_placement(SDL_Window* window) {
  WindowPlacement p;
  if (window == nullptr) {
    return p;
  }
  SDL_GetWindowPosition(window, &p.x, &p.y);
  SDL_GetWindowSize(window, &p.w, &p.h);
  const Uint32 flags = SDL_GetWindowFlags(window);
  // Both bits are kept, so that restoring can tell borderless from exclusive fullscreen.
  p.fullscreen_flags = flags & static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  p.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  return p;
}

bool restore_window_placement(SDL_Window* window, const WindowPlacement& p) {
  bool ok = SDL_SetWindowFullscreen(window, 0) == 0;
  // Drops a maximised or minimised state first, so that the size and position apply to the normal
  // window.
  SDL_RestoreWindow(window);
  SDL_SetWindowSize(window, p.w, p.h);
  SDL_SetWindowPosition(window, p.x, p.y);
  if (p.maximised) {
    SDL_MaximizeWindow(window);
  }
  if (p.fullscreen_flags != 0) {
    // The call stands left of && so that it runs even when leaving fullscreen failed.
    ok = SDL_SetWindowFullscreen(window, p.fullscreen_flags) == 0 && ok;
  }
  return ok;
}

DisplayChange change_display(SDL_Window* window, bool borderless, int resolution, int scale) {
  DisplayChange result;
  const Uint32 target = borderless ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u;
  const Uint32 current = SDL_GetWindowFlags(window) & static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  // A window already in the target mode skips the SDL call; exclusive fullscreen matches neither
  // target and is switched.
  if (current != target && SDL_SetWindowFullscreen(window, target) != 0) {
    result.status = "DISPLAY CHANGE FAILED. PREVIOUS MODE RESTORED.";
    return result;
  }
  if (borderless) {
    return {true, "BORDERLESS USES YOUR DESKTOP RESOLUTION."};
  }
  const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
  SDL_Rect bounds{};
  const bool have_bounds = SDL_GetDisplayUsableBounds(display, &bounds) == 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
  const int avail_w = std::max(bounds.w - left - right, 1);
  const int avail_h = std::max(bounds.h - top - bottom, 1);
  static constexpr int kSizes[5][2] = {{0, 0}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  // Choice 5 has its own branch below, so the table is indexed only with 1 to 4.
  resolution = std::clamp(resolution, 0, 5);
  int w = 0, h = 0;
  if (resolution == 0) {
    scale = std::clamp(scale, 1, 8);
    w = scale * 240;
    h = scale * 160;
  } else if (resolution == 5) {
    if (!have_bounds) {
      result.status = "DESKTOP SIZE UNAVAILABLE. PREVIOUS MODE RESTORED.";
      return result;
    }
    w = avail_w;
    h = avail_h;
  } else {
    w = kSizes[resolution][0];
    h = kSizes[resolution][1];
  }
  if (have_bounds && (w > avail_w || h > avail_h)) {
    // One factor for both sides keeps the proportions: 2560x1440 in 1280x1000 gives min(0.69, 0.5)
    // = 0.5, so 1280x720.
    const double fit = std::min(static_cast<double>(avail_h) / h, static_cast<double>(avail_w) / w);
    w = std::max(static_cast<int>(w * fit), 1);
    h = std::max(static_cast<int>(h * fit), 1);
    result.status = "WINDOW FITTED TO AVAILABLE DESKTOP SPACE.";
  }
  SDL_RestoreWindow(window);
  SDL_SetWindowSize(window, w, h);
  SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  result.ok = true;
  return result;
}

int fitting_window_scale(int requested, int frame_w, int frame_h, int display_w, int display_h) {
  if (frame_w < 1 || frame_h < 1 || display_w < 1 || display_h < 1) {
    return requested;
  }
  // Whole steps only: 240x160 on 1920x1080 gives min(8, 6) = 6. A display smaller than the frame
  // gives 0, raised to 1.
  return std::clamp(std::min(display_w / frame_w, display_h / frame_h), 1, std::max(requested, 1));
}

} // namespace velmora

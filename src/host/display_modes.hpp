#pragma once
// Where the window is and how it fills the display: windowed, borderless or
// exclusive fullscreen, the size steps, the placement kept during a display
// preview and the sizes of the settings menu's display choices.

#include <SDL.h>

#include <string>

namespace velmora {

// Where the window is, to put it back after a display preview.
struct WindowPlacement {
  int x = 0, y = 0, w = 0, h = 0;
  Uint32 fullscreen_flags = 0;
  bool maximised = false;
};

// The result of a display change from the settings menu.
struct DisplayChange {
  bool ok = false;
  std::string status;
};

// 1 borderless (both fullscreen bits), 2 other fullscreen, 0 windowed.
int window_mode_of(Uint32 window_flags);

// Mode 0 windowed (back at `scale` x the frame, centred), 1 borderless,
// 2 exclusive fullscreen; false when SDL refused.
bool set_window_mode(SDL_Window* window, int mode, int previous_mode, int scale, int frame_w, int frame_h);

WindowPlacement window_placement(SDL_Window* window);

// Leaves fullscreen, restores size and position (and the maximised state),
// then re-enters the saved fullscreen flags; false when leaving or
// re-entering fullscreen failed.
bool restore_window_placement(SDL_Window* window, const WindowPlacement& placement);

// Borderless, or windowed at resolution 0 ORIGINAL (scale x 240 x 160),
// 1280x720, 1920x1080, 2560x1440, 3840x2160 or 5 DESKTOP, fitted to the
// display's usable space.
DisplayChange change_display(SDL_Window* window, bool borderless, int resolution, int scale);

// The largest scale up to `requested` at which the window fits the
// display (at least 1).
int fitting_window_scale(int requested, int frame_w, int frame_h, int display_w, int display_h);

} // namespace velmora

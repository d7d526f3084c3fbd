#pragma once
// Key presses queued for a windowed run inside the test process, which
// reads them from SDL's event queue as if the player had typed them once
// its window opened. For tests that link SDL.

#include <SDL.h>

#include <initializer_list>

namespace velmora::test {

// Holds SDL's event subsystem (so the queue outlives the run's own
// start-up and shut-down) with `keys` queued as presses, in order.
class QueuedKeys {
public:
  explicit QueuedKeys(std::initializer_list<SDL_Keycode> keys) {
    ok_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
    for (const SDL_Keycode k : keys) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.sym = k;
      ok_ = ok_ && SDL_PushEvent(&e) == 1;
    }
  }
  ~QueuedKeys() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }
  QueuedKeys(const QueuedKeys&) = delete;
  QueuedKeys& operator=(const QueuedKeys&) = delete;

  // Whether every key was queued.
  bool ok() const { return ok_; }

private:
  bool ok_ = false;
};

} // namespace velmora::test

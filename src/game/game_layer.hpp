#pragma once
// The game layer of one run: the expanded view registered with the
// picture unit, and the guest code addresses where the layer steps in
// between guest instructions. One at a time: the runtime's step-in hook is
// a plain function.

#include <cstdint>

#include "game/guest_memory.hpp"
#include "game/tessaly_view.hpp"

namespace gba {
class GbaPpu;
}

namespace velmora {

// The guest code addresses the layer recognises.
inline constexpr std::uint32_t kGuestDrawActor = 0x08002240; // Thumb: R0 is an actor being drawn

class GameLayer {
public:
  GameLayer(const GuestMemory& live, gba::GbaPpu& ppu);
  ~GameLayer();
  GameLayer(const GameLayer&) = delete;
  GameLayer& operator=(const GameLayer&) = delete;

  // The expanded_view setting.
  void set_expanded_view(bool on) { view_.set_enabled(on); }
  TessalyView& view() { return view_; }

private:
  static bool step_in(std::uint32_t pc);
  void on_draw_call();

  GuestMemory live_;
  gba::GbaPpu& ppu_;
  TessalyView view_;
};

} // namespace velmora

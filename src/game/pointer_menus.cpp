#include "game/pointer_menus.hpp"

namespace velmora {

// Placeholder until the menus' hit tests are written: no scene has one.
bool scene_has_hit_test(const GuestMemory&) { return false; }

std::optional<MenuHit> menu_hit_test(const GuestMemory&, int, int, const CarouselMemory&) {
  return std::nullopt;
}

bool battle_menu_list_present(const GuestMemory&) { return false; }
bool battle_menu_list_ready(const GuestMemory&) { return false; }
bool two_button_confirmation(const GuestMemory&) { return false; }
std::uint32_t battle_menu_identity(const GuestMemory&) { return 0; }

SelectionStep selection_step(const GuestMemory&, int, int, std::uint32_t, int, int, std::uint16_t) {
  SelectionStep step;
  step.cancel = true;
  return step;
}

} // namespace velmora

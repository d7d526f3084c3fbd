// Which key moves a menu's selection one step towards the pointer's
// target, by the way each scene lays out its items.

#include <cstdint>

#include "game/pointer_menu_reads.hpp"
#include "game/pointer_menus.hpp"

namespace velmora {

using namespace menu_reads;
using namespace guest_menus;

namespace {

// One bit per key, so the values serve as masks in a step's `keys`.
constexpr std::uint16_t kRight = 16, kLeft = 32, kUp = 64, kDown = 128, kKeyR = 256, kKeyL = 512;

SelectionStep press(std::uint16_t keys) {
  SelectionStep step;
  step.keys = keys;
  return step;
}
SelectionStep arrived() {
  SelectionStep step;
  step.arrived = true;
  return step;
}
// Unlike arrived(), this also covers a blocked way: the tab steps return it on the target as well
// as when they cannot go on.
SelectionStep ends() {
  SelectionStep step;
  step.ends = true;
  return step;
}
SelectionStep cancel() {
  SelectionStep step;
  step.cancel = true;
  return step;
}

// In C++ % keeps the dividend's sign, so -1 % 4 is -1; adding m and reducing again gives 3. m must
// be positive.
std::int64_t modulo(std::int64_t value, std::int64_t m) { return ((value % m) + m) % m; }

// A ring of m items: Up when going up is shorter, else Down.
std::uint16_t ring_up_down(std::int64_t i, std::int64_t t, std::int64_t m) {
  // From 0 to 3 among 4 items, up is modulo(-3, 4) = 1 and down is 3, so Up. A tie, such as 0 to
  // 2, goes Down.
  return modulo(i - t, m) < modulo(t - i, m) ? kUp : kDown;
}

SelectionStep move_selection(const GuestMemory& live, int kind, int scene, std::uint32_t address,
                             int target) {
  const std::uint32_t width = scene == 23 ? 1 : 4;
  // Unreadable memory reads as 0 and would pass for item 0, so it has to be caught before the
  // comparison.
  if (!readable(live, address, width) || target < 0) {
    return cancel();
  }
  const std::int64_t i = read(live, address, width), t = target;
  if (i == t) {
    return arrived();
  }
  // Has to come before the switch: the battle list is in scene 2 too, whose case below serves the
  // two buttons.
  if (kind == 8) {
    return press(i < t ? kDown : kUp);
  }
  switch (scene) {
  case 2:
    return press(t == 2 ? kLeft : kRight);
  case 5:
    return press(ring_up_down(i, t, 4));
  case 15:
    // Items 0 and 1 form the left column, 2 and 3 the right: 0 to 3 asks for Right, then for Down
    // once 2 is selected. Any other address is a plain row, handled after the switch.
    if (address == guest::kSelection) {
      if (i / 2 == t / 2) {
        return press(i < t ? kDown : kUp);
      }
      return press(i < t ? kRight : kLeft);
    }
    break;
  case 6: {
    // Rows 0..5 then 7..9: row numbers close the gap at 6.
    const std::int64_t rows = u32(live, guest::kSelection) == 15 ? 8 : 9;
    // Row 9 counts as 8, so 9 to 1 of 9 rows is 7 up against 2 down, hence Down across the end.
    return press(ring_up_down(i > 6 ? i - 1 : i, t > 6 ? t - 1 : t, rows));
  }
  case 17: {
    const std::uint32_t data = scene_data(live);
    const std::int64_t n = data == 0 ? 0 : u8(live, std::uint64_t{data} + kGridCount);
    if (n < 1 || n > 8) {
      return cancel();
    }
    const bool same_row = i / 4 == t / 4;
    // With 5 items, 3 has nothing below it, so 3 to 4 goes Left until column 0, where 4 + 0 < 5
    // allows Down.
    const bool column_in_target_row = (t / 4) * 4 + i % 4 < n;
    if (same_row || !column_in_target_row) {
      return press(i % 4 < t % 4 ? kRight : kLeft);
    }
    return press(i < t ? kDown : kUp);
  }
  case 22: {
    const std::uint32_t data = scene_data(live);
    const std::int64_t n = data == 0 ? 0 : u8(live, std::uint64_t{data} + kCarouselCount);
    if (n < 1 || n > 14) {
      return cancel();
    }
    return press(modulo(i - t, n) < modulo(t - i, n) ? kLeft : kRight);
  }
  case 25:
    switch (target) {
    case 0:
      return press(kRight);
    case 1:
      return press(kLeft);
    case 2:
      return press(kDown);
    default:
      return cancel();
    }
  case 26:
    // Numbered row by row, unlike scene 15: 0 to 3 asks for Down, then for Right from 2.
    if (i / 2 == t / 2) {
      return press(i < t ? kRight : kLeft);
    }
    return press(i < t ? kDown : kUp);
  case 23:
    return press(i < t ? kDown : kUp);
  default:
    break;
  }
  return press(i < t ? kRight : kLeft);
}

// Scene 13: `menu_index` picks the row (the second coordinate), `selection`
// the item in it.
SelectionStep grid_step(const GuestMemory& live, int index, int second) {
  if (!readable(live, kMenuIndex, 4) || !readable(live, guest::kSelection, 4)) {
    return cancel();
  }
  const std::int64_t row = u32(live, kMenuIndex), item = u32(live, guest::kSelection);
  if (row == second) {
    if (item == index) {
      return arrived();
    }
    return press(item < index ? kRight : kLeft);
  }
  return press(row < second ? kDown : kUp);
}

// Scene 23's tabs: R and L step one tab, each tab passed must be enabled.
SelectionStep tab_step(const GuestMemory& live, std::uint32_t address, int target) {
  const std::uint32_t data = scene_data(live);
  // An address taken from another record no longer points to the current tab byte, so the move is
  // cancelled.
  if (data == 0 || address != data + kRosterTab) {
    return cancel();
  }
  const int current = static_cast<int>(u8(live, address));
  if (current > 2) {
    return cancel();
  }
  const int next = current + (target > current ? 1 : -1);
  if (roster_tab_enabled(live, data, target) && target != current && roster_tab_enabled(live, data, next)) {
    return press(current < target ? kKeyR : kKeyL);
  }
  return ends();
}

// Scene 19's tabs: the confirm key (L or R, or B to leave) until the tab
// is reached.
SelectionStep scene19_step(const GuestMemory& live, int target, std::uint16_t confirm_keys) {
  const std::uint32_t selection = u32(live, guest::kSelection);
  if (u32(live, guest::kSceneArg) == 1 && selection <= 5 && static_cast<std::int64_t>(selection) != target &&
      confirm_keys != 0) {
    return press(confirm_keys);
  }
  return ends();
}

} // namespace

// Gives the one step due now from freshly read memory and keeps no state, so it can be asked again
// after each key. Kinds with no selection to move, such as the corners' 6, count as arrived at
// once.
SelectionStep selection_step(const GuestMemory& live, int kind, int scene, std::uint32_t address, int target,
                             int second, std::uint16_t confirm_keys) {
  switch (kind) {
  case 3:
  case 8:
    return move_selection(live, kind, scene, address, target);
  case 4:
    return grid_step(live, target, second);
  case 5:
    return tab_step(live, address, target);
  case 9:
    return scene19_step(live, target, confirm_keys);
  default:
    return arrived();
  }
}

} // namespace velmora

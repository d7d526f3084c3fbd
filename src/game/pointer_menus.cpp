/*
 * Maps a point on the 240 by 160 guest picture to the menu item under it, using live guest memory
 * and fixed areas for each scene. The hit test reads the scene words, picks the scene's helper and
 * gets back a MenuHit: the item, the guest address that holds the selection, the confirm keys and,
 * for special layouts, a kind that selection_step uses to choose its keys. An empty result means
 * that no item is there or that the menu is not in a state to be picked from. The scene 2 helpers
 * rely on the exported battle menu checks having passed first. Nothing is kept between calls; the
 * carousel's memory is handed in by the caller.
 */
#include "game/pointer_menus.hpp"

#include <algorithm>

#include "game/battle_menu_model.hpp"
#include "game/game_state.hpp"
#include "game/pointer_menu_reads.hpp"

namespace velmora {

using namespace menu_reads;
using namespace guest_menus;

namespace {

constexpr std::uint16_t kKeyA = 1, kKeyRight = 16, kKeyLeft = 32, kKeyR = 256, kKeyL = 512;

// Both ends count, so areas are written with their last pixel.
bool in(int value, int low, int high) { return value >= low && value <= high; }

struct Scene {
  std::uint32_t scene, next_scene, selection, substate, scene_arg, menu_index;
};

// The values fill the struct by position, so their order must follow the fields. Unreadable words
// arrive as 0, and scene 0 has no hit test.
Scene read_scene(const GuestMemory& live) {
  return {u32(live, guest::kScene),    u32(live, guest::kNextScene), u32(live, guest::kSelection),
          u32(live, guest::kSubstate), u32(live, guest::kSceneArg),  u32(live, kMenuIndex)};
}

// The defaults suit a menu whose item is in the selection word and is confirmed with A. Callers
// pass 0 as keys where no key is to confirm the pick.
MenuHit hit(int index, std::uint32_t address = guest::kSelection, std::uint16_t confirm_keys = kKeyA) {
  MenuHit h;
  h.index = index;
  h.address = address;
  h.confirm_keys = confirm_keys;
  return h;
}

// The battle menu's record in scene 2 with its next scene settled; 0 otherwise.
std::uint32_t battle_scene_data(const GuestMemory& live) {
  if (u32(live, guest::kScene) != 2 || u32(live, guest::kNextScene) != 2) {
    return 0;
  }
  return scene_data(live);
}

// Does not test the record for 0: battle_menu_list_ready must have held just before. Column, row
// and width count 8-pixel tiles, and each item is 10 pixels high.
std::optional<MenuHit> battle_list_hit(const GuestMemory& live, int x, int y) {
  const std::uint64_t s = scene_data(live);
  const int mx = static_cast<int>(u8(live, s + kBattleColumn)),
            my = static_cast<int>(u8(live, s + kBattleRow));
  const int w = static_cast<int>(u8(live, s + kBattleWidth)),
            n = static_cast<int>(u8(live, s + kBattleCount));
  // A list that would run off the picture is refused as a whole, which also catches nonsense
  // bytes.
  if (w <= 1 || (mx + w) * 8 >= 248 || my * 8 + 8 + 10 * n > 160) {
    return std::nullopt;
  }
  if (!in(x, mx * 8 + 4, (mx + w) * 8 - 5) || !in(y, my * 8 + 8, my * 8 + 7 + 10 * n)) {
    return std::nullopt;
  }
  // With row 2 the items start at y 24, so y 45 gives (45 - 16 - 8) / 10 = 2.
  const int index = (y - my * 8 - 8) / 10;
  if (index == 0 && n >= 2 && (u8(live, s + kBattleCode) & 1) != 0) {
    return std::nullopt; // the first item is a title here
  }
  MenuHit h = hit(index);
  // Makes move_selection use Up and Down instead of scene 2's button keys.
  h.kind = 8;
  return h;
}

// The two buttons of the confirmation: each label starts at its item
// offset (guest-picture pixels) and is about 20 pixels wide, so the pair
// splits at the middle of the two offsets plus 10. The row they share
// runs from 2 pixels above the higher offset to 13 below the lower one,
// and from 4 pixels left of the left label to 4 right of the right one.
std::optional<MenuHit> two_button_hit(const GuestMemory& live, int x, int y) {
  const std::uint64_t s = scene_data(live);
  // Each item has an x and a y word, 8 bytes in all. Item 0 is skipped, so the buttons are items 1
  // and 2. Signed reads let offsets left of or above the picture fail the test below.
  const std::int64_t x1 = s32(live, s + kButtonOffsets + 8), y1 = s32(live, s + kButtonOffsets + 12);
  const std::int64_t x2 = s32(live, s + kButtonOffsets + 16), y2 = s32(live, s + kButtonOffsets + 20);
  const auto on_picture = [](std::int64_t bx, std::int64_t by) {
    return bx >= 0 && bx <= 239 && by >= 0 && by <= 159;
  };
  if (!on_picture(x1, y1) || !on_picture(x2, y2)) {
    return std::nullopt;
  }
  const std::int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  const std::int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (x < left - 4 || x > right + 23 || y < top - 2 || y > bottom + 13) {
    return std::nullopt;
  }
  const std::int64_t split = (x1 + x2) / 2 + 10;
  const bool first_is_left = x1 <= x2;
  // With offsets 40 and 120 the split is 90, and x 80 picks item 1. With the two swapped, x 80 is
  // still left of the split, but that side now belongs to item 2.
  MenuHit h = hit((x < split) == first_is_left ? 1 : 2);
  h.two_button = true;
  return h;
}

std::optional<MenuHit> scene6_hit(const Scene& s, int x, int y) {
  if (!in(x, 35, 204) || !in(y, 2, 136)) {
    return std::nullopt;
  }
  // Nine rows of 15 pixels, with no item 6: y 95 is row 6 and gives item 7.
  static constexpr int kRows[9] = {0, 1, 2, 3, 4, 5, 7, 8, 9};
  const int index = kRows[std::min((y - 2) / 15, 8)];
  // This variant has no item 0, which is why move_selection counts 8 rows for it instead of 9.
  if (index == 0 && s.selection == 15) {
    return std::nullopt;
  }
  // Rows up to 5 change with Left (x 120..151) or Right rather than A.
  const std::uint16_t keys = index > 5 ? kKeyA : (in(x, 120, 151) ? kKeyLeft : kKeyRight);
  return hit(index, kMenuIndex, keys);
}

// Kind 4 has two coordinates: `index` is compared with the selection word and `second`, the row,
// with the menu index. The upper row has three items, the lower two.
std::optional<MenuHit> scene13_hit(int x, int y) {
  MenuHit h;
  h.kind = 4;
  h.address = guest::kSelection;
  if (in(x, 12, 225) && in(y, 26, 81)) {
    h.index = std::min((x - 12) / 72, 2);
    h.second = 0;
    return h;
  }
  if (in(x, 48, 193) && in(y, 82, 134)) {
    h.index = x > 119 ? 1 : 0;
    h.second = 1;
    return h;
  }
  return std::nullopt;
}

// The two substates keep their choice at different addresses, and move_selection tells the layouts
// apart by that address. The grid is numbered down the columns, so the lower right item is 1 + 2 =
// 3.
std::optional<MenuHit> scene15_hit(const Scene& s, int x, int y) {
  if (s.substate == 1) {
    if (in(x, 60, 161) && in(y, 146, 159)) {
      return hit(x > 111 ? 1 : 0, kMenuIndex);
    }
  } else if (s.substate == 0) {
    if (in(x, 34, 204) && in(y, 133, 159)) {
      return hit((y > 145 ? 1 : 0) + 2 * (x > 119 ? 1 : 0));
    }
  }
  return std::nullopt;
}

// Substate 11 is the scene's confirmation; only its two buttons count then.
std::optional<MenuHit> scene16_hit(const Scene& s, int x, int y) {
  if (s.substate == 11) {
    if (in(x, 65, 175) && in(y, 138, 150)) {
      return hit(x > 119 ? 1 : 0, kMenuIndex);
    }
    return std::nullopt;
  }
  if (s.menu_index != 0 || !in(x, 16, 223) || !in(y, 27, 112)) {
    return std::nullopt;
  }
  // Two groups of three cells, each 32 pixels wide, with a gap at x 112..127 that hits nothing.
  if (x < 112) {
    return hit((x - 16) / 32);
  }
  if (x > 127) {
    return hit((x - 128) / 32 + 3);
  }
  return std::nullopt;
}

std::optional<MenuHit> scene17_hit(const GuestMemory& live, const Scene& s, int x, int y) {
  const std::uint32_t data = scene_data(live);
  if (data == 0 || s.substate == 2 || s.next_scene != 17) {
    return std::nullopt;
  }
  const int n = static_cast<int>(u8(live, std::uint64_t{data} + kGridCount));
  if (!in(n, 1, 8) || !in(x, 40, 199) || !in(y, 32, 111)) {
    return std::nullopt;
  }
  // Four 40-pixel cells to a row: x 130, y 80 gives 2 + 4 * 1 = 6, which counts only if there are
  // at least 7 items.
  const int index = (x - 40) / 40 + 4 * ((y - 32) / 40);
  return index < n ? std::optional<MenuHit>(hit(index)) : std::nullopt;
}

std::optional<MenuHit> scene19_hit(const Scene& s, int x, int y) {
  if (s.scene_arg != 1 || s.selection > 5 || y >= 28 || !(x < 28 || in(x, 212, 239))) {
    return std::nullopt;
  }
  const bool left = x < 28;
  // Left means the tab before and right the one after, in a ring of 6: adding 5 is one step back,
  // so selection 0 leads to 5. The confirm key is itself the key that changes the tab, and kind 9
  // has scene19_step press it until the target is reached.
  MenuHit h =
      hit(static_cast<int>(((left ? 5 : 1) + s.selection) % 6), guest::kSelection, left ? kKeyL : kKeyR);
  h.kind = 9;
  return h;
}

std::optional<MenuHit> scene22_hit(const GuestMemory& live, const Scene& s, int x, int y,
                                   const CarouselMemory& carousel) {
  const std::uint32_t data = scene_data(live);
  if (data == 0 || s.next_scene != 22) {
    return std::nullopt;
  }
  const std::uint32_t n = u8(live, std::uint64_t{data} + kCarouselCount);
  // The selection must be below the count, or the neighbours worked out below would not be those
  // of a real item.
  if (!in(static_cast<int>(n), 1, 14) || s.selection >= n || !in(x, 44, 194) || !in(y, 122, 159)) {
    return std::nullopt;
  }
  const int column = x < 95 ? 0 : (x < 145 ? 1 : 2);
  std::uint32_t index = s.selection;
  // Once the carousel has turned, the picked item is the current selection, while the pointer
  // still rests on a side column. With a matching memory the hit stays on that item; without it,
  // each test would ask for one more turn. For 5 items, selection 0 and the left column give 4,
  // and with 4 remembered the next test gives 4 again.
  const bool remembered = carousel.set && carousel.scene_data == data && carousel.column == column &&
                          carousel.selection == s.selection;
  if (!remembered) {
    if (column == 0) {
      index = (s.selection + n - 1) % n;
    } else if (column == 2) {
      index = (s.selection + 1) % n;
    }
  }
  MenuHit h = hit(static_cast<int>(index), guest::kSelection, 0);
  h.column = column;
  return h;
}

std::optional<MenuHit> scene23_tabs_hit(const GuestMemory& live, std::uint32_t data, int x) {
  const int v = x < 29 ? 0 : (x < 47 ? 1 : 2);
  const int current = static_cast<int>(u8(live, std::uint64_t{data} + kRosterTab));
  if (current > 2) {
    return std::nullopt;
  }
  // Tabs are stepped through one at a time, so one disabled tab between the current and the wanted
  // one, or at either end, rules out the hit.
  for (int tab = std::min(current, v); tab <= std::max(current, v); ++tab) {
    if (!roster_tab_enabled(live, data, tab)) {
      return std::nullopt;
    }
  }
  MenuHit h = hit(v, data + kRosterTab, 0);
  h.kind = 5;
  return h;
}

// The list's entries are actors; an entry's rows run from 9 above its y
// to 24 below (not past row 145) and stop short of the next counted
// entry further down.
std::optional<MenuHit> scene23_list_hit(const GuestMemory& live, std::uint32_t data, int y) {
  const int n = static_cast<int>(u8(live, std::uint64_t{data} + kRosterCount));
  // The upper limit also keeps the entries within the array below.
  if (!in(n, 1, 14)) {
    return std::nullopt;
  }
  struct Entry {
    int index, y;
  };
  Entry entries[14];
  int counted = 0;
  for (int w = 0; w < n; ++w) {
    const std::uint32_t actor =
        u32(live, std::uint64_t{data} + kRosterEntries + 4 * static_cast<std::uint64_t>(w));
    // Skipped entries keep their number, because `w` and not the count of accepted entries becomes
    // the item index.
    if (!accept_pointer(actor, guest::kActorHighest) || (u32(live, actor + guest::kActorFlags) & 1) == 0) {
      continue;
    }
    // The upper 16 bits hold the whole pixels, so 0x00400000 is row 64.
    const int d = s32(live, actor + guest::kActorY) >> 16;
    if (in(d, 29, 153)) {
      entries[counted++] = {w, d};
    }
  }
  for (int k = 0; k < counted; ++k) {
    const int top = entries[k].y - 9;
    int bottom = std::min(entries[k].y + 24, 145);
    for (int j = k + 1; j < counted; ++j) {
      // Entries at y 40 and 60 get rows 31..50 and 51..84. An entry at the same height or higher
      // does not shorten this one; where rows still overlap, the earlier entry wins.
      if (entries[j].y - 9 > top) {
        bottom = std::min(bottom, entries[j].y - 10);
        break;
      }
    }
    if (in(y, top, bottom)) {
      return hit(entries[k].index, data + kRosterSelection, 0);
    }
  }
  return std::nullopt;
}

std::optional<MenuHit> scene23_hit(const GuestMemory& live, int x, int y) {
  const std::uint32_t data = scene_data(live);
  if (data == 0 || u8(live, std::uint64_t{data} + kRosterReady) != 1) {
    return std::nullopt;
  }
  if (in(x, 12, 64) && in(y, 1, 17)) {
    return scene23_tabs_hit(live, data, x);
  }
  if (in(x, 2, 73) && in(y, 28, 144)) {
    return scene23_list_hit(live, data, y);
  }
  return std::nullopt;
}

// The item numbers must agree with scene 25's keys in move_selection: Right for 0, Left for 1,
// Down for 2.
std::optional<MenuHit> scene25_hit(int x, int y) {
  if (in(x, 76, 163) && in(y, 98, 151)) {
    return hit(2);
  }
  if (in(x, 18, 105) && in(y, 26, 97)) {
    return hit(1);
  }
  if (in(x, 132, 219) && in(y, 26, 97)) {
    return hit(0);
  }
  return std::nullopt;
}

// The corners stand for the L and R keys, not for an item. With kind 6 selection_step reports
// arrival at once, so index and address play no part in moving.
std::optional<MenuHit> corner_hit(int x, int y) {
  if (y >= 28 || !(x < 26 || in(x, 214, 239))) {
    return std::nullopt;
  }
  MenuHit h = hit(0, guest::kSelection, x < 26 ? kKeyL : kKeyR);
  h.kind = 6;
  return h;
}

std::optional<MenuHit> scene26_hit(const GuestMemory& live, int x, int y) {
  if (!in(x, 34, 209) || !in(y, 31, 118)) {
    return std::nullopt;
  }
  // With the flag clear the whole area is one item. Otherwise it is a grid of four, numbered row
  // by row, with dead strips between the cells.
  if (u8(live, kScene26Flag) == 0) {
    return hit(0, kMenuIndex);
  }
  if (in(x, 114, 125) || in(y, 74, 77)) {
    return std::nullopt;
  }
  return hit((y > 75 ? 2 : 0) + (x > 119 ? 1 : 0), kMenuIndex);
}

std::optional<MenuHit> scene28_hit(const GuestMemory& live, int x, int y) {
  const std::uint32_t data = scene_data(live);
  if (data == 0) {
    return std::nullopt;
  }
  const int n = static_cast<int>(u8(live, std::uint64_t{data} + kPageCount));
  if (!in(n, 1, 4) || !in(x, 32, 211) || !in(y, 30, 112)) {
    return std::nullopt;
  }
  // The area is slightly wider than four 44-pixel columns: x 208..211 gives 4, which is never
  // below the count.
  const int index = (x - 32) / 44;
  return index < n ? std::optional<MenuHit>(hit(index)) : std::nullopt;
}

} // namespace

// Leaves the substate out, so it can hold before the list takes input; battle_menu_list_ready adds
// that condition.
bool battle_menu_list_present(const GuestMemory& live) {
  const std::uint64_t s = battle_scene_data(live);
  if (s == 0) {
    return false;
  }
  const int count = static_cast<int>(u8(live, s + kBattleCount));
  return in(count, 1, kMostMenuItems) && u8(live, s + kBattleKind) == 0 &&
         (u8(live, s + kBattleCode) & 2) == 0;
}

bool battle_menu_list_ready(const GuestMemory& live) {
  return battle_menu_list_present(live) && u32(live, guest::kSubstate) == 4;
}

// Cannot hold together with the list check, which needs kind 0 and bit 1 of the code clear. Item
// 0's text is not compared, only those of the two buttons.
bool two_button_confirmation(const GuestMemory& live) {
  const std::uint64_t s = battle_scene_data(live);
  return s != 0 && u32(live, guest::kSubstate) == 4 && u8(live, s + kBattleKind) == 2 &&
         u8(live, s + kBattleCount) == 3 && (u8(live, s + kBattleCode) & 3) == 3 &&
         u16(live, s + kBattleTexts + 2) == kTwoButtonTexts[0] &&
         u16(live, s + kBattleTexts + 4) == kTwoButtonTexts[1];
}

// Lets a caller notice that the menu has changed by comparing two values; being a hash, equal
// values are very likely but not certain to mean the same menu. The next scene is not looked at,
// unlike in the checks above.
std::uint32_t battle_menu_identity(const GuestMemory& live) {
  if (u32(live, guest::kScene) != 2) {
    return 0;
  }
  const std::uint64_t s = scene_data(live);
  if (s == 0) {
    return 0;
  }
  std::uint32_t h = 2166136261u; // FNV-1a over the bytes that describe the menu
  const auto mix = [&h](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      h = (h ^ ((value >> (8 * i)) & 0xFF)) * 16777619u;
    }
  };
  mix(static_cast<std::uint32_t>(s), 4);
  mix(u16(live, s + kBattleWidth), 2); // width and height
  for (const std::uint32_t offset : {kBattleCount, kBattleColumn, kBattleRow, kBattleCode, kBattleKind}) {
    mix(u8(live, s + offset), 1);
  }
  // Caps the texts read when the count byte is larger than a menu can be; the raw byte is already
  // mixed in above.
  const int count = std::min(static_cast<int>(u8(live, s + kBattleCount)), kMostMenuItems);
  for (int i = 0; i < count; ++i) {
    mix(u16(live, s + kBattleTexts + 2 * static_cast<std::uint64_t>(i)), 2);
  }
  const std::uint32_t cursor = cursor_actor_address(live);
  if (accept_pointer(cursor, guest::kActorHighest)) {
    mix(u32(live, std::uint64_t{cursor} + guest::kActorSelected), 4);
  }
  // 0 is kept for "no menu", so a hash that happens to be 0 becomes 1.
  return h == 0 ? 1 : h;
}

// Tells whether the scene takes pointer hits at all, not whether a point will hit: scene 17 counts
// even with an empty grid. The cases mirror menu_hit_test, so a scene added there has to be added
// here too.
bool scene_has_hit_test(const GuestMemory& live) {
  const Scene s = read_scene(live);
  switch (s.scene) {
  case 5:
  case 7:
  case 13:
  case 15:
  case 17:
  case 18:
  case 22:
  case 23:
  case 25:
  case 26:
  case 27:
  case 28:
  case 30:
    return true;
  case 6:
    return s.selection == 5 || s.selection == 15;
  case 16:
    return s.menu_index == 0 || s.substate == 11;
  case 19:
    return s.scene_arg == 1;
  case 2:
    return battle_menu_list_ready(live) || two_button_confirmation(live);
  default:
    return false;
  }
}

std::optional<MenuHit> menu_hit_test(const GuestMemory& live, int x, int y, const CarouselMemory& carousel) {
  // The helpers lean on this test: without it a negative x would count as the left corner, and x /
  // 80 in scene 18 could be negative.
  if (!in(x, 0, 239) || !in(y, 0, 159)) {
    return std::nullopt;
  }
  const Scene s = read_scene(live);
  switch (s.scene) {
  case 2:
    if (battle_menu_list_ready(live)) {
      return battle_list_hit(live, x, y);
    }
    if (two_button_confirmation(live)) {
      return two_button_hit(live, x, y);
    }
    return std::nullopt;
  case 5:
    if (in(x, 58, 185) && in(y, 68, 133)) {
      // The area is 66 pixels high for four rows of 16, so y 132 and 133 would give 4 and are held
      // at 3.
      return hit(std::min((y - 68) / 16, 3));
    }
    return std::nullopt;
  case 6:
    if (s.selection == 5 || s.selection == 15) {
      return scene6_hit(s, x, y);
    }
    return std::nullopt;
  case 7:
    if (in(y, 25, 102) && (in(x, 18, 113) || in(x, 126, 221))) {
      return hit(x > 113 ? 1 : 0, kMenuIndex);
    }
    return std::nullopt;
  case 13:
    return scene13_hit(x, y);
  case 15:
    return scene15_hit(s, x, y);
  case 16:
    return scene16_hit(s, x, y);
  case 17:
    return scene17_hit(live, s, x, y);
  case 18:
    if (in(y, 137, 159)) {
      return hit(std::min(x / 80, 2));
    }
    return std::nullopt;
  case 19:
    return scene19_hit(s, x, y);
  case 22:
    return scene22_hit(live, s, x, y, carousel);
  case 23:
    return scene23_hit(live, x, y);
  case 25:
    return scene25_hit(x, y);
  case 26:
    // The corners end at y 27, above the scene's own area, so the two never compete for a point.
    if (auto corner = corner_hit(x, y)) {
      return corner;
    }
    return scene26_hit(live, x, y);
  case 27:
  case 30:
    if (auto corner = corner_hit(x, y)) {
      return corner;
    }
    if (in(x, 17, 222) && in(y, 30, 122)) {
      return hit(std::min((x - 17) / 69, 2), kMenuIndex);
    }
    return std::nullopt;
  case 28:
    return scene28_hit(live, x, y);
  default:
    return std::nullopt;
  }
}

} // namespace velmora

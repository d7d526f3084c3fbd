/*
 * Reads the menu's fields from a guest snapshot and lists the items whose lines fit in the window.
 * read_menu checks the scene, the scene-data pointer, the counts and the geometry in turn, and
 * returns without setting `visible` as soon as one fails. build_battle_menu replaces such a
 * half-filled model by a default one, and does the same when a read throws ViewUnsupported, so
 * callers get a complete model or an empty one.
 */
#include "game/battle_menu_model.hpp"

#include "game/guest_addresses.hpp"
#include "game/guest_reader.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kWidthOffset = 720, kHeightOffset = 721;
constexpr std::uint32_t kItemOffsets = 728; // two s32 per item
constexpr std::uint32_t kCountOffset = 822;
constexpr std::uint32_t kColumnOffset = 823, kRowOffset = 824;
constexpr std::uint32_t kKindOffset = 827;
constexpr std::uint32_t kCurrentOffset = 828;
// Eleven ids of two bytes end at 862, where the flags begin, which agrees with kMostMenuItems.
constexpr std::uint32_t kTextIds = 840; // u16 per item
constexpr std::uint32_t kItemFlags = 862;
constexpr int kLinePitch = 10;
constexpr int kLineHeight = 8;

BattleMenuModel read_menu(const GuestSnapshot& guest) {
  const GuestReader read(guest);
  BattleMenuModel menu;
  const std::uint32_t under = read.u32(guest::kUnderlyingScene);
  const std::uint32_t next = read.u32(guest::kNextScene);
  const std::uint32_t scene_data = read.u32(guest::kSceneDataAddress);
  if (read.u32(guest::kScene) != 2 || (under != 1 && under != 15) || (next != 2 && next != 129) ||
      read.u32(guest::kSubstate) > 5 || !accept_pointer(scene_data, guest::kMenuSceneDataHighest)) {
    return menu;
  }
  const std::uint64_t s = scene_data;
  const int count = static_cast<int>(read.u8(s + kCountOffset));
  const int kind = static_cast<int>(read.u8(s + kKindOffset));
  // Bounds the item loop below, and with it the offsets that are read from the record.
  if (count < 1 || count > kMostMenuItems || kind > 4 || kind == 1) {
    return menu;
  }
  menu.kind = kind;
  menu.item_count = count;
  menu.width_cells = static_cast<int>(read.u8(s + kWidthOffset));
  menu.height_cells = static_cast<int>(read.u8(s + kHeightOffset));
  menu.x_cells = static_cast<int>(read.u8(s + kColumnOffset));
  menu.y_cells = static_cast<int>(read.u8(s + kRowOffset));
  const int width = 8 * menu.width_cells, height = 8 * menu.height_cells;
  // Cells are 8 pixels, so a window needs at least 3 columns and 2 rows. Column 20 with width 10
  // ends at exactly 240 and passes.
  if (width <= 23 || height <= 8 || 8 * menu.x_cells + width > 240 || 8 * menu.y_cells + height > 160) {
    return menu;
  }
  menu.current_item = static_cast<int>(read.u8(s + kCurrentOffset));
  int first = 0, last = count - 1;
  if (kind == 3 || kind == 4) {
    if (menu.current_item >= count) {
      return menu;
    }
    // These kinds show the current item alone, and -1 stands for no selection.
    first = last = menu.current_item;
    menu.selection = -1;
  } else {
    menu.selection = static_cast<int>(read.u32(guest::kSelection));
  }
  // Kind 2 lines have their own heights: each item starts below the sum of
  // the offset pairs of the items before it.
  std::int64_t offset = 0;
  // Starts at 0 even when a single item is shown. The sum is 64 bits wide so that pairs of s32
  // values cannot overflow it.
  for (int i = 0; i <= last; ++i) {
    const std::int64_t at = kind == 2 ? offset : std::int64_t{kLinePitch} * i;
    if (kind == 2) {
      offset += read.s32(s + kItemOffsets + 8 * static_cast<std::uint64_t>(i)) +
                std::int64_t{read.s32(s + kItemOffsets + 8 * static_cast<std::uint64_t>(i) + 4)};
    }
    // In a window 24 pixels high, lines at 0 and 10 fit, but one at 20 would end at 28 and is left
    // out; item_count still counts it.
    if (i < first || at < 0 || at + kLineHeight > height) {
      continue;
    }
    MenuItemModel item;
    item.text_id = static_cast<std::uint16_t>(read.u16(s + kTextIds + 2 * static_cast<std::uint64_t>(i)));
    item.flags = static_cast<std::uint8_t>(read.u8(s + kItemFlags + static_cast<std::uint64_t>(i)));
    item.offset = static_cast<int>(at);
    menu.items.push_back(item);
  }
  menu.visible = true;
  return menu;
}

} // namespace

BattleMenuModel build_battle_menu(const GuestSnapshot& guest) {
  try {
    BattleMenuModel menu = read_menu(guest);
    return menu.visible ? menu : BattleMenuModel{};
  } catch (const ViewUnsupported&) {
    return BattleMenuModel{};
  }
}

} // namespace velmora

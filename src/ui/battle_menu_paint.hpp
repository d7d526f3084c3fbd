#pragma once
// The HD battlefield menus painted from their model: list menus as lines
// of text, prompts as a wrapped title (with a header rule and a body when
// the entry has one), and the side panel with the selected ability's
// description and cost. `s` is drawable pixels per guest pixel.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/canvas_pixels.hpp"
#include "game/font_face.hpp"
#include "game/panel_models.hpp"
#include "ui/hd_palette.hpp"

namespace velmora {

// An item flag bit that greys the line out.
inline constexpr std::uint8_t kMenuItemDisabled = 0x01;
// Menu kinds that list only the current entry: prompts and tutorial text.
inline bool menu_is_prompt(const BattleMenuModel& menu) { return menu.kind == 3 || menu.kind == 4; }

// Guest pixels: the first line's top inside the menu, a line's height and
// the text's left inset.
inline constexpr int kMenuFirstLine = 8;
inline constexpr int kMenuLineHeight = 10;
inline constexpr int kMenuInset = 8;

// "menu:" and the model's fields joined with ':'.
std::string battle_menu_key(const BattleMenuModel& menu);

// The item's text from the game's tables, its number without them.
MenuText menu_item_text(const MenuTexts* texts, std::uint16_t text_id);

// The item the selection is on, or -1.
int selected_menu_item(const BattleMenuModel& menu);

// Canvas words: the menu lines' colours.
std::uint32_t menu_line_colour(const HdPalette& palette, bool disabled);

struct WrappedText {
  std::vector<std::string> lines;
  double size = 0;
};

// Words into lines no wider than `width` at `size` (a word wider than the
// line stands alone).
std::vector<std::string> wrap_words(const FontFace& face, std::string_view text, double size, double width);

// A title: wrapped to 224 s at 7 s; while the block (lines x size x 1.35)
// is taller than 71 s and the size above 3 s, 0.94 times smaller.
WrappedText fit_title(const FontFace& face, std::string_view text, double s, double width);
// Body text starting at `size`: while the block (lines x 1.3 x size) is
// taller than `height`, 0.94 times smaller, at most 24 times.
WrappedText fit_body(const FontFace& face, std::string_view text, double size, double width, double height);

void render_battle_menu(const CanvasPixels& canvas, const FontFace& face, const BattleMenuModel& menu,
                        const MenuTexts* texts, double s, const HdPalette& palette);

// The selection's bar: white, tinted when drawn.
void render_menu_highlight(const CanvasPixels& canvas);

// What the description panel shows for the selected entry; empty
// description: no panel.
struct DescriptionContent {
  std::string title;
  std::string description;
  int cost = -1;
  bool operator==(const DescriptionContent&) const = default;
};
DescriptionContent menu_description(const BattleMenuModel& menu, const MenuTexts* texts);

// Guest pixels wide; its height follows from the text.
inline constexpr int kDescriptionWidth = 100;
int description_panel_height(const FontFace& face, const DescriptionContent& content, double s);
void render_description_panel(const CanvasPixels& canvas, const FontFace& face,
                              const DescriptionContent& content, double s, const HdPalette& palette);

} // namespace velmora

/*
 * Paints the whole pause menu from the current state and settings, back to front: dimmed
 * background, panel, header and tabs, then either the colour editor or the rows of the current
 * view with their footer, and last the confirmation dialog. It changes no settings; row texts,
 * values and enabled states come from describe_menu_row on every frame. Text goes through one
 * shared label helper, and positions are fixed numbers in menu units.
 */
#include "ui/menu_drawing.hpp"

#include <string>

#include "ui/overlay_colour.hpp"

namespace velmora {

namespace {

// Colours are 0xAABBGGRR, so kAccent 0xFF71BFDE is red 222, green 191, blue 113. kDim has alpha
// 0xB9, which lets the picture behind show through.
constexpr std::uint32_t kDim = 0xB9000000, kPanel = 0xFF1B1B12, kAccent = 0xFF71BFDE;
constexpr std::uint32_t kHoverFill = 0xFF3B5342, kSelectedFill = 0xFF333A28, kRowFill = 0xFF212318;
constexpr std::uint32_t kCurrentTab = 0xFF3F4936, kTab = 0xFF26281C;
constexpr std::uint32_t kText = 0xFFE6EBE8, kValue = 0xFF71BFDE, kDimText = 0xFFA1A89B,
                        kHoverText = 0xFF52D6FF;
constexpr std::uint32_t kSaveFailed = 0xFF788CFF;
constexpr const char* kCategoryNames[] = {"CONTROLS", "VIDEO", "AUDIO", "GAMEPLAY", "DISPLAY"};

// The colour's alpha takes effect only under the blend mode that draw_menu sets first.
void fill(SDL_Renderer* r, SDL_FRect rect, std::uint32_t colour) {
  const SDL_Color c = unpack_overlay_colour(colour);
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectF(r, &rect);
}

void outline(SDL_Renderer* r, SDL_FRect rect, SDL_Color c) {
  SDL_SetRenderDrawColor(r, c.r, c.g, c.b, 255);
  SDL_RenderDrawRectF(r, &rect);
}

// Indexed by menu.colour_index, the same index that picks from settings.colours, so the order here
// must match the palette's order.
constexpr const char* kColourNames[kPaletteColours] = {
    "BACKGROUND TOP",   "BACKGROUND BOTTOM", "BORDER HIGHLIGHT", "BORDER SHADOW",     "PORTRAIT BORDER",
    "UNIT NAME",        "HEALTH TEXT",       "STAT NUMBERS",     "SWORD ICON",        "BOW ICON",
    "FOOT ICON",        "HEALTH FILL",       "LOW HEALTH FILL",  "EMPTY HEALTH BAR",  "SPIRIT POINTS",
    "TURN POINTS",      "SPIRIT SYMBOL",     "TURN SYMBOL",      "FREE MOVE OUTLINE", "RALLY OUTLINE",
    "DISORDER OUTLINE", "ONSLAUGHT OUTLINE"};

// 0xRRGGBB to the renderer's 0xAABBGGRR, opaque.
std::uint32_t opaque(std::uint32_t rgb) {
  // Swaps the red and blue bytes: 0x123456 becomes 0xFF563412.
  return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}

// A template because the label argument is a lambda of draw_menu. colour_row numbers the fields
// from the top: 0 is the selector, 1 to 3 the channels, 4 and 5 the two reset buttons.
template <typename Label>
void draw_colour_editor(SDL_Renderer* r, const MenuState& menu, const SettingsRecord& settings,
                        const MenuDrawing& d, Label& label) {
  const std::uint32_t colour = settings.colours[static_cast<std::size_t>(menu.colour_index)];
  const auto row_fill = [&](int row) { return menu.colour_row == row ? kSelectedFill : kRowFill; };
  // The selector with the colour's name and a swatch.
  fill(r, {60, 158, 600, 34}, row_fill(0));
  label({74, 158, 300, 34}, "< " + std::string(kColourNames[menu.colour_index]) + " >", 19, LabelAlign::Left,
        kText);
  fill(r, {560, 162, 86, 26}, opaque(colour));
  // The three channel sliders: a track from x 110 to 308.
  static constexpr const char* kChannels[] = {"R", "G", "B"};
  for (int c = 0; c < 3; ++c) {
    const float y = 202 + 40.0f * static_cast<float>(c);
    // Palette colours are 0xRRGGBB, so the shift is 16, 8 and 0 for R, G and B.
    const int value = static_cast<int>((colour >> (16 - 8 * c)) & 0xFF);
    fill(r, {60, y, 306, 34}, row_fill(1 + c));
    label({68, y, 36, 34}, kChannels[c], 19, LabelAlign::Left, kText);
    fill(r, {110, y + 15, 198, 4}, kTab);
    // The knob is 6 units wide and centred on the value's point of the 198-unit track: value 0
    // spans x 107 to 113, and 255 spans 305 to 311.
    fill(r, {110 + 198.0f * static_cast<float>(value) / 255 - 3, y + 7, 6, 20}, kAccent);
    label({316, y, 48, 34}, std::to_string(value), 19, LabelAlign::Right, kValue);
  }
  // The panels as the palette paints them, beside the sliders.
  if (d.preview != nullptr && d.face != nullptr) {
    label({380, 196, 280, 14}, "LIVE PREVIEW", 11, LabelAlign::Left, kDimText);
    draw_panel_preview(r, *d.preview, *d.face, settings.colours, {380, 212, 280, 71}, {380, 287, 86, 50});
  }
  fill(r, {60, 340, 290, 34}, row_fill(4));
  label({60, 340, 290, 34}, "RESET THIS COLOR", 19, LabelAlign::Centre, kText);
  fill(r, {370, 340, 290, 34}, row_fill(5));
  label({370, 340, 290, 34}, "RESET ALL COLORS", 19, LabelAlign::Centre, kText);
  label({74, 380, 572, 20},
        menu.colour_row == 6 ? "CLOSE THE GAME WINDOW."
                             : "DRAG RGB SLIDERS. ARROWS ADJUST. ESC RETURNS TO VIDEO.",
        11, LabelAlign::Left, kDimText);
  label({74, 403, 438, 16}, menu_save_status(menu, settings), 11, LabelAlign::Left,
        settings.file_unreadable || settings.save_failed ? kSaveFailed : kDimText);
  label({74, 421, 438, 16}, "F10: RESUME   ESC: BACK   ARROWS: ADJUST", 11, LabelAlign::Left, kDimText);
  fill(r, {528, 402, 132, 34}, kRowFill);
  label({528, 402, 132, 34}, "RESUME", 19, LabelAlign::Centre, kText);
}

} // namespace

const char* menu_save_status(const MenuState& menu, const SettingsRecord& settings) {
  if (menu.colour_editor) {
    return settings.file_unreadable ? "SETTINGS FILE UNREADABLE: NOT SAVED."
           : settings.save_failed   ? "COULD NOT SAVE SETTINGS."
                                    : "COLORS SAVE AUTOMATICALLY.";
  }
  // Display rows 0 to 3 edit the pending display or apply it, while the rows after them change the
  // settings directly and so get the ordinary message.
  const bool display_row = menu.view.category == MenuCategory::Display && menu.row <= 3;
  return settings.file_unreadable ? "SETTINGS FILE UNREADABLE: CHANGES ARE NOT SAVED."
         : settings.save_failed   ? "COULD NOT SAVE SETTINGS. CHECK FOLDER PERMISSIONS."
         : display_row            ? "DISPLAY CHANGES SAVE ONLY AFTER KEEP."
                                  : "PREFERENCES SAVE AUTOMATICALLY.";
}

SDL_FRect menu_row_rect(MenuView view, int row) {
  // Video rows are packed tighter because the advanced view has ten of them: the last ends at 158
  // + 9 x 22 + 20 = 376, just above the help line at 380. At a step of 24 they would run into it.
  const bool video = view.category == MenuCategory::Video;
  const float step = video ? 22.0f : 24.0f, height = video ? 20.0f : 22.0f;
  return {60, 158 + static_cast<float>(row) * step, 600, height};
}

void draw_menu(SDL_Renderer* r, const MenuState& menu, const SettingsRecord& settings, const MenuDrawing& d) {
  // Without a face or a label cache the text is skipped and the boxes are still drawn.
  const auto label = [&](SDL_FRect rect, const std::string& text, double size, LabelAlign align,
                         std::uint32_t colour) {
    if (d.face != nullptr && d.labels != nullptr) {
      draw_label(r, *d.labels, *d.face, rect, text, size, align, colour);
    }
  };
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  fill(r, {0, 0, 720, 480}, kDim);
  fill(r, {40, 38, 640, 406}, kPanel);
  fill(r, {40, 38, 640, 3}, kAccent);
  label({60, 50, 470, 34}, "TESSALY PC", 30, LabelAlign::Left, kAccent);
  label({60, 84, 470, 18}, "GAME PAUSED / SETTINGS", 11, LabelAlign::Left, kDimText);

  const int count = menu_row_count(menu.view);
  // The exit button counts as the row just past the last one of the view.
  const bool exit_selected = menu.row == count;
  fill(r, {528, 55, 132, 32}, exit_selected ? kHoverFill : kRowFill);
  label({528, 55, 132, 32}, "EXIT GAME", 19, LabelAlign::Centre, exit_selected ? kHoverText : kText);

  // The loop index is compared with the category's enum value, so kCategoryNames must follow the
  // enum's order.
  for (int i = 0; i < 5; ++i) {
    const SDL_FRect tab{60 + 120.0f * static_cast<float>(i), 104, 112, 38};
    const bool current = static_cast<int>(menu.view.category) == i;
    fill(r, tab, current ? kCurrentTab : kTab);
    label(tab, kCategoryNames[i], 18, LabelAlign::Centre, current ? kHoverText : kText);
  }

  // The editor draws its own footer, so the rows, the ordinary footer and the confirmation dialog
  // below are all skipped.
  if (menu.colour_editor) {
    draw_colour_editor(r, menu, settings, d, label);
    return;
  }
  for (int row = 0; row < count; ++row) {
    const MenuRow item = describe_menu_row(settings, menu.pending, menu.view, row, d.limits);
    const SDL_FRect rect = menu_row_rect(menu.view, row);
    const bool hovered = menu.hovered == row, selected = menu.row == row;
    // Hover wins over selection when both fall on the same row.
    fill(r, rect, hovered ? kHoverFill : (selected ? kSelectedFill : kRowFill));
    // A disabled row stays dim even under the pointer.
    const std::uint32_t text = !item.enabled ? kDimText : (hovered ? kHoverText : kText);
    const std::uint32_t value = !item.enabled ? kDimText : (hovered ? kHoverText : kValue);
    label({74, rect.y, 318, rect.h}, item.label, 19, LabelAlign::Left, text);
    // Stepper rows centre the value between the two buttons; the others align it right, ending at
    // x 646. A disabled row takes the second form, as describe_menu_row clears its stepper flag.
    if (item.stepper) {
      fill(r, {402, rect.y, 28, rect.h}, kTab);
      fill(r, {622, rect.y, 28, rect.h}, kTab);
      label({402, rect.y, 28, rect.h}, "-", 19, LabelAlign::Centre, value);
      label({622, rect.y, 28, rect.h}, "+", 19, LabelAlign::Centre, value);
      label({436, rect.y, 184, rect.h}, item.value, 19, LabelAlign::Centre, value);
    } else {
      label({430, rect.y, 216, rect.h}, item.value, 19, LabelAlign::Right, value);
    }
  }

  if (menu.view.category == MenuCategory::Display) {
    label({74, 336, 572, 20}, d.display_line, 11, LabelAlign::Left, kDimText);
    label({74, 358, 572, 20}, d.display_status, 11, LabelAlign::Left, kValue);
  }
  // The help follows the selected row, not the hovered one. With the exit button selected,
  // menu.row equals count and describe_menu_row supplies the exit text.
  const MenuRow selected = describe_menu_row(settings, menu.pending, menu.view, menu.row, d.limits);
  label({74, 380, 572, 20}, selected.help, 11, LabelAlign::Left, kDimText);
  label({74, 403, 438, 16}, menu_save_status(menu, settings), 11, LabelAlign::Left,
        settings.file_unreadable || settings.save_failed ? kSaveFailed : kDimText);
  label({74, 421, 438, 16}, "F10 / ESC: RESUME   TAB: CATEGORY   ARROWS: ADJUST", 11, LabelAlign::Left,
        kDimText);
  fill(r, {528, 402, 132, 34}, kRowFill);
  outline(r, {528, 402, 132, 34}, {195, 159, 74, 255});
  // The same button leads back from the advanced view and resumes the game elsewhere.
  label({528, 402, 132, 34}, menu.view.advanced ? "BACK" : "RESUME", 19, LabelAlign::Centre, kText);

  // Drawn last so that it covers everything else. The first fill repeats the panel's rectangle at
  // alpha 240, leaving the menu faintly visible behind the dialog.
  if (d.confirming) {
    fill(r, {40, 38, 640, 406}, 0xF010100Au);  // (10, 16, 16, 240)
    fill(r, {80, 164, 560, 168}, 0xFF212318u); // (24, 35, 33)
    label({104, 177, 512, 30}, "KEEP THESE DISPLAY SETTINGS?", 23, LabelAlign::Centre, kText);
    label({104, 212, 512, 28}, "REVERTING IN " + std::to_string(d.seconds_left) + " SECONDS", 19,
          LabelAlign::Centre, kValue);
    label({104, 239, 512, 21}, "ESC REVERTS. ARROWS SELECT. ENTER CONFIRMS.", 11, LabelAlign::Centre,
          kDimText);
    // One flag drives both buttons, so exactly one is highlighted.
    fill(r, {120, 268, 220, 40}, d.keep_selected ? kHoverFill : kRowFill);
    fill(r, {380, 268, 220, 40}, d.keep_selected ? kRowFill : kHoverFill);
    label({120, 268, 220, 40}, "KEEP", 19, LabelAlign::Centre, d.keep_selected ? kHoverText : kText);
    label({380, 268, 220, 40}, "REVERT", 19, LabelAlign::Centre, d.keep_selected ? kText : kHoverText);
  }
}

} // namespace velmora

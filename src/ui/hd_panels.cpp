/*
 * Draws the HD panels over the game's picture. A panel's draw function first decides from the
 * settings, the models and the view whether it may show, and releases its texture if not.
 * Otherwise it works out a rectangle from the layout, builds a key of what the painting depends
 * on, and has a shared helper repaint only when that key differs from the stored one. Opacity is
 * applied as the texture is copied. Damage numbers and the skip prompt use the label cache instead
 * of a panel slot.
 */
#include "ui/hd_panels.hpp"

#include <algorithm>
#include <cmath>

#include "ui/commander_panel.hpp"
#include "ui/unit_card.hpp"

namespace velmora {

namespace {

constexpr int kFrameWidth = 320, kFrameHeight = 180;
// These carry no alpha; a number's age decides it, and it is joined in as the top byte when
// drawing.
constexpr std::uint32_t kMissColour = 0xA3E0F2u, kDamageColour = 0x6070FFu, kDamageOutline = 0x0C0C0Cu;
constexpr SDL_Color kSelectedTint{255, 214, 82, 255}, kDisabledSelectedTint{184, 143, 66, 255};

int px(double value) { return static_cast<int>(std::lround(value)); }

// Paints the slot again when its key changed, then uploads; null when the
// texture could not be made (the panel is skipped this frame).
template <typename Key, typename Paint>
SDL_Texture* panel_texture(SDL_Renderer* renderer, CachedPanel<Key>& slot, const Key& key, int width,
                           int height, Paint&& paint) {
  if (width < 1 || height < 1) {
    return nullptr;
  }
  if (!slot.canvas) {
    slot.canvas = std::make_unique<PanelCanvas>();
  }
  // The callers put the size in the key, so a resized window also reaches this branch. The canvas
  // must have its new size before the paint function is given its pixels.
  if (!slot.key || !(*slot.key == key)) {
    if (slot.canvas->width() != width || slot.canvas->height() != height) {
      slot.canvas->resize(width, height);
    }
    paint(slot.canvas->pixels());
    slot.canvas->mark_changed();
    slot.key = key;
    ++slot.renders;
  }
  // Runs even when nothing was painted. If the upload fails the key stays stored, so the next
  // frame retries the upload without painting again.
  return slot.canvas->upload(renderer) ? slot.canvas->texture() : nullptr;
}

// Takes the null of a failed panel texture and draws nothing. Colour and alpha modulation stay set
// on an SDL texture, so both are put back to neutral before the copy.
void copy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect& at) {
  if (texture != nullptr) {
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_RenderCopy(renderer, texture, nullptr, &at);
  }
}

// Drawable pixels per frame pixel, from the 180-line frame: a layout 1080 high gives 6.
double guest_scale(const PanelView& view) { return view.layout.h / 180.0; }

// A label of the damage numbers' cache with a one-pixel outline around it.
void draw_outlined_label(SDL_Renderer* renderer, HdPanels& panels, float x, float y, std::string_view text,
                         double scale, std::uint32_t outline, std::uint32_t fill) {
  // Draws the text eight times in the outline colour, shifted by one device pixel whatever the
  // scale, then once in the fill colour. The fill must come last, or the outline copies would
  // cover it.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      if (dx != 0 || dy != 0) {
        draw_small_label(renderer, panels.damage_labels, *panels.face, x + static_cast<float>(dx),
                         y + static_cast<float>(dy), text, scale, outline, true);
      }
    }
  }
  draw_small_label(renderer, panels.damage_labels, *panels.face, x, y, text, scale, fill, true);
}

// The 40 x 40 patch over frame pixels 280..319 x 0..39, filtered as the frame.
void draw_cover(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view, const UnitCardModel& card) {
  // Created on first use and again after a release; a failed creation is tried again at the next
  // draw. `cover_pixels` mirrors what the texture holds, so the patch is uploaded only when it
  // differs. The pitch is three bytes a pixel, as RGB24 needs.
  if (panels.cover == nullptr) {
    panels.cover = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STATIC, kPortraitSide,
                                     kPortraitSide);
    if (panels.cover == nullptr) {
      return;
    }
    panels.cover_pixels = card.cover_patch;
    SDL_UpdateTexture(panels.cover, nullptr, panels.cover_pixels.data(), kPortraitSide * 3);
  } else if (panels.cover_pixels != card.cover_patch) {
    panels.cover_pixels = card.cover_patch;
    SDL_UpdateTexture(panels.cover, nullptr, panels.cover_pixels.data(), kPortraitSide * 3);
  }
  // Set at each draw because the frame's filtering can change while the texture lives on.
  SDL_SetTextureScaleMode(panels.cover, view.linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  // The axes scale separately, as the frame itself is stretched into the layout. At 1920 x 1080
  // both factors are 6, which puts the patch 1680 pixels from the layout's left edge, 240 x 240 in
  // size.
  const double sx = view.layout.w / static_cast<double>(kFrameWidth);
  const double sy = view.layout.h / static_cast<double>(kFrameHeight);
  const SDL_FRect at{static_cast<float>(view.layout.x + 280 * sx), static_cast<float>(view.layout.y),
                     static_cast<float>(40 * sx), static_cast<float>(40 * sy)};
  SDL_RenderCopyF(renderer, panels.cover, nullptr, &at);
}

// The HD artwork of a panel's portrait, when HD portraits are on and the
// player has it.
std::shared_ptr<const HdImage> panel_portrait(HdPanels& panels, const SettingsRecord& settings,
                                              const PortraitRef& ref) {
  // A null result makes the callers store -1 as the portrait key.
  if (panels.portraits == nullptr || !settings.hd_portraits || ref.key < 0) {
    return nullptr;
  }
  return panels.portraits->hd_portrait(ref.key);
}

void draw_card(SDL_Renderer* renderer, HdPanels& panels, CachedPanel<UnitCardKey>& slot,
               const PanelView& view, const SettingsRecord& settings, const UnitCardModel& model,
               bool primary) {
  const SDL_Rect at = unit_card_rect(view.layout, primary);
  const std::shared_ptr<const HdImage> hd = panel_portrait(panels, settings, model.portrait);
  // The last field records whether artwork was found, not just which was asked for, so the card is
  // painted again when the artwork turns up or the setting is switched.
  const UnitCardKey key{model, settings.colours, at.w, at.h, hd ? model.portrait.key : -1};
  copy(renderer,
       panel_texture(renderer, slot, key, at.w, at.h,
                     [&](const CanvasPixels& canvas) {
                       render_unit_card(canvas, *panels.face, model, primary, settings.colours, hd.get());
                     }),
       at);
}

// A menu at opacity 0 counts as not showing, so the commander panel gives way only once there is
// something to see.
bool hd_menu_showing(const SettingsRecord& settings, const PanelModels& models) {
  return settings.hd_battle_menus && models.menu.visible && models.menu.opacity > 0;
}

} // namespace

// SDL textures belong to their renderer, so the panels must be destroyed before it is.
HdPanels::~HdPanels() { release_panels(*this); }

// Drops textures and keys but keeps the font, texts, portraits and damage labels, so drawing can
// simply start again. Calling it twice does no harm, as the cover pointer is cleared.
void release_panels(HdPanels& panels) {
  panels.primary.release();
  panels.secondary.release();
  panels.commander.release();
  panels.menu.release();
  panels.highlight.release();
  panels.description.release();
  if (panels.cover != nullptr) {
    SDL_DestroyTexture(panels.cover);
    panels.cover = nullptr;
  }
}

bool panels_allowed(SDL_Renderer* renderer, const PanelView& view) {
  if (renderer == nullptr || !view.expanded || view.layout.w < kFrameWidth || view.layout.h < kFrameHeight) {
    return false;
  }
  // The panel rectangles are in drawable pixels; a logical size would make SDL scale and shift
  // them a second time.
  int logical_w = 0, logical_h = 0;
  SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
  return logical_w == 0 && logical_h == 0;
}

// The sizes are designed for a layout 1080 high and follow the height alone. At 720 high the card
// is 293 x 75 with a margin of 8, and the secondary card is measured back from the right edge.
SDL_Rect unit_card_rect(const PresentLayout& layout, bool primary) {
  const double s = layout.h / 1080.0;
  const int w = px(440 * s), h = px(112 * s), margin = px(12 * s);
  return {primary ? layout.x + margin : layout.x + layout.w - margin - w, layout.y + margin, w, h};
}

// At 720 high this gives 179 x 104 with a margin of 8, so the top edge lies 608 pixels below the
// layout's.
SDL_Rect commander_panel_rect(const PresentLayout& layout) {
  const double s = layout.h / 1080.0;
  const int w = px(268 * s), h = px(156 * s), margin = px(12 * s);
  return {layout.x + margin, layout.y + layout.h - h - margin, w, h};
}

// The guest offset is added before scaling, since it is in frame pixels: with `guest_left` 40, x 8
// and scale 6 the result lies 288 pixels right of the layout's edge.
SDL_FRect guest_rect(const PanelView& view, double x, double y, double w, double h) {
  const double s = guest_scale(view);
  return {static_cast<float>(view.layout.x + (view.guest_left + x) * s),
          static_cast<float>(view.layout.y + (view.guest_top + y) * s), static_cast<float>(w * s),
          static_cast<float>(h * s)};
}

void draw_unit_cards(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                     const SettingsRecord& settings, const PanelModels& models) {
  // A visible menu hides the cards whatever its opacity and whether or not HD menus are on, a
  // wider test than the commander panel's.
  const bool shown = panels.face != nullptr && panels_allowed(renderer, view) && settings.hd_unit_panel &&
                     settings.expanded_view && !models.menu.visible;
  const bool primary = shown && models.primary.valid;
  const bool secondary = shown && models.secondary.valid && !models.edge_panning;
  if (!primary) {
    panels.primary.release();
  }
  if (!secondary) {
    panels.secondary.release();
  }
  // At most one patch is drawn, the primary card's first, and before the cards so that they lie on
  // top of it.
  if (primary && models.primary.cover) {
    draw_cover(renderer, panels, view, models.primary);
  } else if (secondary && models.secondary.cover) {
    draw_cover(renderer, panels, view, models.secondary);
  }
  if (primary) {
    draw_card(renderer, panels, panels.primary, view, settings, models.primary, true);
  }
  if (secondary) {
    draw_card(renderer, panels, panels.secondary, view, settings, models.secondary, false);
  }
}

void draw_commander_panel(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                          const SettingsRecord& settings, const PanelModels& models) {
  // The commander panel gives way only to a menu drawn in HD; with HD menus off it stays.
  if (panels.face == nullptr || !panels_allowed(renderer, view) || !settings.hd_command_panel ||
      !models.commander.valid || hd_menu_showing(settings, models)) {
    panels.commander.release();
    return;
  }
  const SDL_Rect at = commander_panel_rect(view.layout);
  const std::shared_ptr<const HdImage> hd = panel_portrait(panels, settings, models.commander.portrait);
  const CommanderKey key{models.commander, settings.colours, at.w, at.h,
                         hd ? models.commander.portrait.key : -1};
  copy(renderer,
       panel_texture(renderer, panels.commander, key, at.w, at.h,
                     [&](const CanvasPixels& canvas) {
                       render_commander_panel(canvas, *panels.face, models.commander, settings.colours,
                                              hd.get());
                     }),
       at);
}

void draw_battle_menus(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                       const SettingsRecord& settings, const PanelModels& models) {
  const BattleMenuModel& menu = models.menu;
  if (panels.face == nullptr || !panels_allowed(renderer, view) || !hd_menu_showing(settings, models)) {
    panels.menu.release();
    panels.highlight.release();
    return;
  }
  const double s = guest_scale(view);
  // Menu positions and sizes are in cells of 8 guest pixels.
  const SDL_FRect at = guest_rect(view, menu.x_cells * 8.0, menu.y_cells * 8.0, menu.width_cells * 8.0,
                                  menu.height_cells * 8.0);
  // The canvas needs whole pixels while the target rectangle keeps its fractions, so the copy may
  // stretch by less than a pixel.
  const int w = px(at.w), h = px(at.h);
  const TextPanelKey key{battle_menu_key(menu), settings.colours, w, h};
  // Clamped before narrowing, as 256 would wrap to 0 in a `Uint8` and hide the menu.
  const auto alpha = static_cast<Uint8>(std::clamp(menu.opacity, 0, 255));
  SDL_Texture* texture = panel_texture(renderer, panels.menu, key, w, h, [&](const CanvasPixels& canvas) {
    render_battle_menu(canvas, *panels.face, menu, panels.texts, s, settings.colours);
  });
  if (texture == nullptr) {
    return;
  }
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, alpha);
  SDL_RenderCopyF(renderer, texture, nullptr, &at);

  // Prompts get no highlight bar; -1 sends them down the same path as a menu without a selection.
  const int selected = menu_is_prompt(menu) ? -1 : selected_menu_item(menu);
  if (selected < 0) {
    panels.highlight.release();
    return;
  }
  const MenuItemModel& item = menu.items[static_cast<std::size_t>(selected)];
  // The bar starts half the inset in and is a whole inset narrower, which centres it in the menu.
  // It begins one guest pixel above the item's line.
  const SDL_FRect bar{static_cast<float>(at.x + kMenuInset * s / 2),
                      static_cast<float>(at.y + (kMenuFirstLine + item.offset - 1) * s),
                      static_cast<float>(at.w - kMenuInset * s), static_cast<float>(kMenuLineHeight * s)};
  const int bw = px(bar.w), bh = px(bar.h);
  // The key holds only a fixed name and the size, so moving the selection moves the same texture
  // without a repaint.
  SDL_Texture* highlight =
      panel_texture(renderer, panels.highlight, TextPanelKey{"highlight", {}, bw, bh}, bw, bh,
                    [](const CanvasPixels& canvas) { render_menu_highlight(canvas); });
  if (highlight != nullptr) {
    // Modulation multiplies the bar's pixels by the tint, so one texture serves enabled and
    // disabled items. It takes the menu's alpha and fades with it.
    const SDL_Color tint = (item.flags & kMenuItemDisabled) != 0 ? kDisabledSelectedTint : kSelectedTint;
    SDL_SetTextureColorMod(highlight, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(highlight, alpha);
    SDL_RenderCopyF(renderer, highlight, nullptr, &bar);
  }
}

void draw_description_panel(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                            const SettingsRecord& settings, const PanelModels& models) {
  const BattleMenuModel& menu = models.menu;
  // Without a font or a showing menu the content stays empty, which leads to the release below. HD
  // menus need not be on for descriptions to show.
  const DescriptionContent content = panels.face != nullptr && menu.visible && menu.opacity > 0
                                         ? menu_description(menu, panels.texts)
                                         : DescriptionContent{};
  if (content.description.empty() || !panels_allowed(renderer, view) || !settings.ability_descriptions) {
    panels.description.release();
    return;
  }
  const double s = guest_scale(view);
  const int w = px(kDescriptionWidth * s);
  // The height depends on the text, so it is measured before the rectangle and the key are made.
  const int h = description_panel_height(*panels.face, content, s);
  // Beside the menu, on the side with room.
  const double menu_right = menu.x_cells * 8.0 + menu.width_cells * 8.0 + 4;
  // A menu at cell 2, 10 cells wide, gives `menu_right` 100; with `guest_left` 40 the panel goes
  // right if its width is at most 180. Otherwise it ends 4 guest pixels left of the menu.
  const double x = view.guest_left + menu_right + kDescriptionWidth <= kFrameWidth
                       ? menu_right
                       : menu.x_cells * 8.0 - 4 - kDescriptionWidth;
  SDL_FRect at = guest_rect(view, x, menu.y_cells * 8.0, kDescriptionWidth, 0);
  // The whole-pixel canvas size replaces the scaled one, so the texture is copied without
  // stretching.
  at.w = static_cast<float>(w);
  at.h = static_cast<float>(h);
  // Opacity is not in the key, so a fade does not repaint the text.
  const std::string key =
      "description:" + content.title + ":" + content.description + ":" + std::to_string(content.cost);
  SDL_Texture* texture =
      panel_texture(renderer, panels.description, TextPanelKey{key, settings.colours, w, h}, w, h,
                    [&](const CanvasPixels& canvas) {
                      render_description_panel(canvas, *panels.face, content, s, settings.colours);
                    });
  if (texture != nullptr) {
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::clamp(menu.opacity, 0, 255)));
    SDL_RenderCopyF(renderer, texture, nullptr, &at);
  }
}

void draw_skip_prompt(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view, bool shown) {
  // `panels_allowed` is not used here because it refuses a view that is not expanded, where the
  // prompt must show too.
  if (!shown || renderer == nullptr || panels.face == nullptr || view.layout.h <= 0) {
    return;
  }
  int logical_w = 0, logical_h = 0;
  SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
  if (logical_w != 0 || logical_h != 0) {
    return;
  }
  // Over the bottom of the game's picture, in or out of the expanded view.
  const double s = view.layout.h / (view.expanded ? 180.0 : 160.0);
  const LabelImage& image = panels.damage_labels.small_label(*panels.face, kSkipPromptText, s);
  const float x = static_cast<float>(view.layout.x + (view.guest_left + 120) * s - image.width / 2.0);
  const float y = static_cast<float>(view.layout.y + (view.guest_top + 160 - 12) * s - image.height / 2.0);
  draw_outlined_label(renderer, panels, x, y, kSkipPromptText, s, 0xFF000000u | kDamageOutline, 0xFFFFFFFFu);
}

int damage_number_alpha(int age_frames) {
  if (age_frames < 60) {
    return 255;
  }
  // Multiplying first keeps the integer division from dropping the fade to zero: age 75 gives 255
  // * 15 / 30 = 127.
  return age_frames >= 90 ? 0 : 255 * (90 - age_frames) / 30;
}

void draw_damage_numbers(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                         const SettingsRecord& settings, const PanelModels& models) {
  if (panels.face == nullptr || models.damage.empty() || !settings.damage_numbers ||
      !panels_allowed(renderer, view)) {
    return;
  }
  const double s = guest_scale(view);
  for (const DamageNumber& number : models.damage) {
    const int alpha = damage_number_alpha(number.age_frames);
    const int frame_x = view.guest_left + number.guest_x;
    // The number rises one frame pixel every 9 frames, 5 pixels by age 45. A negative age counts
    // as 0, so it cannot start lower down.
    const int frame_y = view.guest_top + number.guest_y - std::max(number.age_frames, 0) / 9;
    // The bounds are tested on the label's centre, so a label near the edge may reach past the
    // frame.
    if (alpha <= 0 || frame_x < 0 || frame_y < 0 || frame_x >= kFrameWidth || frame_y >= kFrameHeight) {
      continue;
    }
    const std::string text = number.miss ? "MISS" : "-" + std::to_string(number.value);
    // Looked up anew for each number, since a full cache is emptied whole and an older reference
    // would then dangle.
    const LabelImage& image = panels.damage_labels.small_label(*panels.face, text, s);
    const float x = static_cast<float>(view.layout.x + frame_x * s - image.width / 2.0);
    const float y = static_cast<float>(view.layout.y + frame_y * s - image.height / 2.0);
    // Outline and fill share this alpha, so they fade together; 127 becomes 0x7F000000.
    const std::uint32_t a = static_cast<std::uint32_t>(alpha) << 24;
    draw_outlined_label(renderer, panels, x, y, text, s, a | kDamageOutline,
                        a | (number.miss ? kMissColour : kDamageColour));
  }
}

} // namespace velmora

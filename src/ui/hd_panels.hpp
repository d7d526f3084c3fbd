#pragma once
// Drawing the HD panels over the expanded view at window resolution: the
// unit cards, the commander panel, the battle menus with the description
// panel, and the damage numbers. Each panel keeps what it was last painted
// from with its texture, and paints again only when that changes; a hidden
// panel lets its texture go.

#include <SDL.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "game/font_face.hpp"
#include "game/hd_portraits.hpp"
#include "game/panel_models.hpp"
#include "host/present_layout.hpp"
#include "ui/battle_menu_paint.hpp"
#include "ui/hd_palette.hpp"
#include "ui/labels.hpp"
#include "ui/panel_canvas.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

// What the present knows of the picture the panels go over.
struct PanelView {
  PresentLayout layout;
  bool expanded = false;             // the expanded view owns the picture
  int guest_left = 0, guest_top = 0; // the guest picture's place in the 320 x 180 frame
  bool linear = false;               // the frame's filtering
};

// Panels draw only over the expanded view, at least 320 x 180 pixels,
// drawn without a logical size.
bool panels_allowed(SDL_Renderer* renderer, const PanelView& view);

// Drawable rectangles at a layout: the cards at its top corners, the
// commander panel at its bottom-left corner.
SDL_Rect unit_card_rect(const PresentLayout& layout, bool primary);
SDL_Rect commander_panel_rect(const PresentLayout& layout);
// Guest pixels of the picture to drawable pixels.
SDL_FRect guest_rect(const PanelView& view, double x, double y, double w, double h);

// One panel's texture with what it was painted from.
template <typename Key> struct CachedPanel {
  std::unique_ptr<PanelCanvas> canvas;
  std::optional<Key> key;
  int renders = 0; // how often it was painted

  void release() {
    canvas.reset();
    key.reset();
  }
};

struct UnitCardKey {
  UnitCardModel model;
  HdPalette palette{};
  int width = 0, height = 0;
  int hd_key = -1; // the HD portrait painted in, -1 for the model's own
  bool operator==(const UnitCardKey&) const = default;
};

struct CommanderKey {
  CommanderModel model;
  HdPalette palette{};
  int width = 0, height = 0;
  int hd_key = -1;
  bool operator==(const CommanderKey&) const = default;
};

struct TextPanelKey {
  std::string key;
  HdPalette palette{};
  int width = 0, height = 0;
  bool operator==(const TextPanelKey&) const = default;
};

struct HdPanels {
  const FontFace* face = nullptr;
  const MenuTexts* texts = nullptr;       // item texts; numbers without
  HdPortraitLibrary* portraits = nullptr; // HD artwork by key (with hd_portraits on); none without
  CachedPanel<UnitCardKey> primary, secondary;
  CachedPanel<CommanderKey> commander;
  CachedPanel<TextPanelKey> menu, highlight, description;
  // The patch over the game's own unit box.
  SDL_Texture* cover = nullptr;
  std::array<std::uint8_t, kPortraitSide * kPortraitSide * 3> cover_pixels{};
  LabelCache damage_labels{256};

  HdPanels() = default;
  HdPanels(const HdPanels&) = delete;
  HdPanels& operator=(const HdPanels&) = delete;
  ~HdPanels();
};

// Every texture goes (the view ended).
void release_panels(HdPanels& panels);

void draw_unit_cards(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                     const SettingsRecord& settings, const PanelModels& models);
void draw_commander_panel(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                          const SettingsRecord& settings, const PanelModels& models);
void draw_battle_menus(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                       const SettingsRecord& settings, const PanelModels& models);
void draw_description_panel(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                            const SettingsRecord& settings, const PanelModels& models);
void draw_damage_numbers(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view,
                         const SettingsRecord& settings, const PanelModels& models);

// "PRESS SPACE TO SKIP" centred near the bottom of the picture while `shown`.
void draw_skip_prompt(SDL_Renderer* renderer, HdPanels& panels, const PanelView& view, bool shown);
inline constexpr char kSkipPromptText[] = "PRESS SPACE TO SKIP";

// A damage number's alpha at an age: opaque below 60 frames, then fading
// to nothing at 90.
int damage_number_alpha(int age_frames);

} // namespace velmora

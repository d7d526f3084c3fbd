/*
 * Registers one draw callback per overlay layer, and a callback builds a fresh view of the window
 * before drawing, so a resize or filter change takes effect at the next present. The callbacks
 * share one set of panels and the models last handed over, which keeps textures and labels alive
 * between frames.
 */
#include "ui/hd_panel_layers.hpp"

namespace velmora {

HdPanelLayers::HdPanelLayers(HostWindow& window, const SettingsRecord& settings, const FontFace& face,
                             const MenuTexts* texts)
    : window_(window), settings_(settings) {
  panels_.face = &face;
  panels_.texts = texts;
  window_.set_overlay_layer(OverlayLayer::DamageNumbers, [this](SDL_Renderer* r) {
    const PanelView v = view();
    draw_damage_numbers(r, panels_, v, settings_, models_);
    draw_skip_prompt(r, panels_, v, skip_prompt_);
  });
  window_.set_overlay_layer(OverlayLayer::BattleMenus, [this](SDL_Renderer* r) {
    const PanelView v = view();
    draw_battle_menus(r, panels_, v, settings_, models_);
    draw_description_panel(r, panels_, v, settings_, models_);
  });
  window_.set_overlay_layer(OverlayLayer::Panels, [this](SDL_Renderer* r) {
    const PanelView v = view();
    // Lets go of the textures of the other layers' panels too, not just this layer's.
    if (!v.expanded) {
      release_panels(panels_);
    }
    draw_commander_panel(r, panels_, v, settings_, models_);
    draw_unit_cards(r, panels_, v, settings_, models_);
  });
}

// The callbacks capture `this`, so they are replaced with empty ones before the object goes; the
// window must still be alive here.
HdPanelLayers::~HdPanelLayers() {
  window_.set_overlay_layer(OverlayLayer::DamageNumbers, {});
  window_.set_overlay_layer(OverlayLayer::BattleMenus, {});
  window_.set_overlay_layer(OverlayLayer::Panels, {});
}

void HdPanelLayers::view_ended() {
  models_ = PanelModels{};
  release_panels(panels_);
}

PanelView HdPanelLayers::view() const {
  PanelView v;
  v.layout = window_.layout();
  v.expanded = window_.expanded();
  v.guest_left = window_.margins().left;
  v.guest_top = window_.margins().top;
  v.linear = window_.linear_filtering();
  return v;
}

} // namespace velmora

#pragma once
// The HD panels in the window's overlay layers: damage numbers, the battle
// menus with the description panel, then the commander panel and the unit
// cards, painted from the models the frame loop hands over each frame.

#include "game/panel_models.hpp"
#include "host/host_window.hpp"
#include "ui/hd_panels.hpp"

namespace velmora {

class HdPanelLayers {
public:
  // `texts` names the battle menu items (numbers without).
  HdPanelLayers(HostWindow& window, const SettingsRecord& settings, const FontFace& face,
                const MenuTexts* texts = nullptr);
  ~HdPanelLayers();
  HdPanelLayers(const HdPanelLayers&) = delete;
  HdPanelLayers& operator=(const HdPanelLayers&) = delete;

  // The models of the frame about to be presented.
  void set_models(const PanelModels& models) { models_ = models; }
  // Whether the "PRESS SPACE TO SKIP" prompt shows (a fight that Space may
  // skip is on).
  void set_skip_prompt(bool on) { skip_prompt_ = on; }
  bool skip_prompt() const { return skip_prompt_; }
  // The expanded view is off: nothing to show, every texture goes.
  void view_ended();

  // The player's HD portraits for the panels' portrait wells; none without.
  void set_portraits(HdPortraitLibrary* portraits) { panels_.portraits = portraits; }
  const HdPanels& panels() const { return panels_; }
  const PanelModels& models() const { return models_; }

private:
  PanelView view() const;

  HostWindow& window_;
  const SettingsRecord& settings_;
  HdPanels panels_;
  PanelModels models_;
  bool skip_prompt_ = false;
};

} // namespace velmora

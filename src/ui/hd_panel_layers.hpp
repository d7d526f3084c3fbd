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
};

} // namespace velmora

#pragma once
// Trying a display change from the menu: the new mode is applied at once
// and previewed for 15 seconds; KEEP saves it, REVERT (or Escape, or the
// time running out) puts the window and the values back.

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_window.hpp"
#include "ui/menu_items.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

// What the confirmation does to the window; tests supply their own.
struct DisplayControl {
  std::function<DisplayChange(bool borderless, int resolution, int scale)> apply;
  std::function<WindowPlacement()> placement;
  std::function<bool(const WindowPlacement&)> restore;
  std::function<bool()> fullscreen; // whether the window is fullscreen now
};

DisplayControl window_display_control(HostWindow& window);

class DisplayConfirmation {
public:
  static constexpr std::uint32_t kPreviewMs = 15000;

  // APPLY: only when nothing is pending and a pending value differs. True
  // when the dialog shows; a failed change is reverted at once.
  bool start(SettingsRecord& settings, PendingDisplay& pending, const DisplayControl& control,
             std::uint32_t now_ms);
  void keep(SettingsRecord& settings);
  void revert(SettingsRecord& settings, PendingDisplay& pending, const DisplayControl& control);
  // Reverts when the preview ran out.
  void tick(SettingsRecord& settings, PendingDisplay& pending, const DisplayControl& control,
            std::uint32_t now_ms);
  void toggle_selection() { keep_selected_ = !keep_selected_; }

  bool pending() const { return pending_; }
  bool keep_selected() const { return keep_selected_; }
  const std::string& status() const { return status_; }
  // Whole seconds left, rounded up; 0 when past.
  int seconds_left(std::uint32_t now_ms) const;

private:
  bool pending_ = false;
  bool keep_selected_ = false;
  std::uint32_t deadline_ms_ = 0;
  bool saved_fullscreen_ = false;
  std::int32_t saved_resolution_ = 0, saved_ui_scale_ = 100;
  WindowPlacement placement_;
  std::string status_;
};

} // namespace velmora

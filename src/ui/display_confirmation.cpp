/*
 * Tries out display settings for a limited time and goes back to the old ones unless they are
 * kept. start remembers the current values and the window's placement, applies the new ones and
 * opens the preview. keep then saves the settings, while revert, or tick once the deadline is
 * reached, undoes them. pending_ marks an open preview; without it keep, revert and tick do
 * nothing.
 */
#include "ui/display_confirmation.hpp"

namespace velmora {

// The callbacks hold a reference to the window, which has to outlive the returned control.
DisplayControl window_display_control(HostWindow& window) {
  DisplayControl c;
  c.apply = [&window](bool borderless, int resolution, int scale) {
    return window.apply_display_settings(borderless, resolution, scale);
  };
  c.placement = [&window] { return window.placement(); };
  c.restore = [&window](const WindowPlacement& p) { return window.restore_placement(p); };
  c.fullscreen = [&window] { return window.window_mode() != 0; };
  return c;
}

bool DisplayConfirmation::start(SettingsRecord& settings, PendingDisplay& pending,
                                const DisplayControl& control, std::uint32_t now_ms) {
  const bool differs = pending.borderless != settings.fullscreen ||
                       pending.resolution != settings.resolution || pending.ui_scale != settings.ui_scale;
  if (pending_ || !differs) {
    return false;
  }
  saved_fullscreen_ = settings.fullscreen;
  saved_resolution_ = settings.resolution;
  saved_ui_scale_ = settings.ui_scale;
  // Has to be taken before apply, which may change the placement that revert goes back to.
  placement_ = control.placement();
  deadline_ms_ = now_ms + kPreviewMs;
  keep_selected_ = false; // REVERT
  const DisplayChange change = control.apply(pending.borderless, pending.resolution, settings.scale);
  status_ = change.status;
  if (!change.ok) {
    // revert does nothing unless pending_ is set, and it replaces status_, so the failure text is
    // kept aside and put back.
    pending_ = true;
    const std::string failure = status_;
    revert(settings, pending, control);
    status_ = failure;
    return false;
  }
  settings.fullscreen = pending.borderless;
  settings.resolution = pending.resolution;
  settings.ui_scale = pending.ui_scale;
  pending_ = true;
  return true;
}

void DisplayConfirmation::keep(SettingsRecord& settings) {
  if (!pending_) {
    return;
  }
  pending_ = false;
  save_settings(settings);
  status_ = "DISPLAY SETTINGS KEPT.";
}

void DisplayConfirmation::revert(SettingsRecord& settings, PendingDisplay& pending,
                                 const DisplayControl& control) {
  if (!pending_) {
    return;
  }
  pending_ = false;
  const bool restored = control.restore(placement_);
  settings.fullscreen = saved_fullscreen_;
  settings.resolution = saved_resolution_;
  settings.ui_scale = saved_ui_scale_;
  if (!restored) {
    settings.fullscreen = control.fullscreen(); // what the window really is
  }
  // The pending choice follows the settings again, so another start without a new choice finds no
  // difference.
  pending = {settings.fullscreen, settings.resolution, settings.ui_scale};
  status_ = restored ? "PREVIOUS DISPLAY SETTINGS RESTORED." : "RESTORE FAILED. USE YOUR WINDOW CONTROLS.";
}

void DisplayConfirmation::tick(SettingsRecord& settings, PendingDisplay& pending,
                               const DisplayControl& control, std::uint32_t now_ms) {
  // The signed difference stays right when the millisecond counter wraps: deadline 5 and now
  // 0xFFFFFFFF give -6, not yet due.
  if (pending_ && static_cast<std::int32_t>(now_ms - deadline_ms_) >= 0) {
    revert(settings, pending, control);
  }
}

int DisplayConfirmation::seconds_left(std::uint32_t now_ms) const {
  const auto remaining = static_cast<std::int32_t>(deadline_ms_ - now_ms);
  // Rounds up, so 1001 ms show as 2 and 1 ms as 1; 0 appears only once the time is over.
  return remaining <= 0 ? 0 : (remaining + 999) / 1000;
}

} // namespace velmora

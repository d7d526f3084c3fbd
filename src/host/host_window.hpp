#pragma once
// The one host window: SDL window, renderer and the streaming texture each
// finished guest frame goes into, with blending, screen colours, the
// scalers and the placement of the picture inside the window.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/camera_layers.hpp"
#include "host/diagnostic_trace.hpp"
#include "host/frame_blender.hpp"
#include "host/host_audio.hpp"
#include "host/input_devices.hpp"
#include "host/present_cadence.hpp"
#include "host/present_layout.hpp"
#include "host/present_trace.hpp"
#include "host/screen_colour.hpp"
#include "platform/precise_clock.hpp"

namespace velmora {

// 1e9 / hz for exactly "60", "120", "144" or "165"; 0 for anything else.
std::uint64_t presentation_period_ns(const char* text);

struct HostWindowOptions {
  int scale = 3;
  int width = 240, height = 160;
  std::string title;
  std::optional<std::string> screen; // --screen text
  bool linear_filter = false;
  bool sharp_filter = false;
  bool adaptive = false;
  bool resizable = false;
};

// The part of the player's settings the window applies.
struct PresentationSettings {
  bool camera_smoothing = false;
  int presentation_hz = 165; // 60, 120, 144 or 165
  bool smooth = false;       // linear filtering
  bool blend = true;
  int volume = 100;
  bool mute = false;
  bool fps = false;
};

// What is drawn over the picture, in this order, at every present.
// GameHook and TouchPad draw in drawable pixels (no logical size).
enum class OverlayLayer {
  Portraits,
  GameHook,
  TouchPad,
  DamageNumbers,
  BattleMenus,
  Panels,
  MenuCanvas,
  Count
};

// Where the window is, to put it back after a display preview.
struct WindowPlacement {
  int x = 0, y = 0, w = 0, h = 0;
  Uint32 fullscreen_flags = 0;
  bool maximised = false;
};

// The result of a display change from the settings menu.
struct DisplayChange {
  bool ok = false;
  std::string status;
};

class HostWindow {
public:
  HostWindow() = default;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  ~HostWindow() { shutdown(); }

  bool create(const HostWindowOptions& options);
  // Draws one RGB24 image (frame width x height) and presents it.
  // `sequence` is the guest frame number, -1 when unknown.
  void present(const std::uint8_t* frame, std::int64_t sequence);
  // Shows the last image again once the presentation period has passed:
  // between guest frames the camera glides. Nothing without a rate.
  void present_again();
  // A new guest frame of the expanded view, before its present; its layers
  // glide while a presentation rate is set.
  void submit_camera_frame(const CameraSubmission& frame);
  // Sets (or, with an empty function, clears) what draws one overlay layer.
  void set_overlay_layer(OverlayLayer layer, std::function<void(SDL_Renderer*)> draw);
  // The clock presents are timed by (steady nanoseconds); tests set their own.
  void set_clock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }
  // While the pointer pans the camera, it scrolls continuously.
  void set_continuous_scroll(bool on) { continuous_scroll_ = on; }
  bool set_window_mode(int mode);
  bool resize_frame(int width, int height);
  // 320 x 180 frames with the 240 x 160 picture at (left, top), or back.
  bool set_expanded_view(bool on, int left, int top, std::int64_t source_frame);
  void apply_settings(const PresentationSettings& settings);
  // Borderless, or windowed at resolution 0 ORIGINAL (scale x 240 x 160),
  // 1280x720, 1920x1080, 2560x1440, 3840x2160 or 5 DESKTOP.
  DisplayChange apply_display_settings(bool borderless, int resolution, int scale);
  std::pair<int, int> drawable_size() const;
  WindowPlacement placement() const;
  // Leaves fullscreen, restores size and position (and the maximised
  // state), then re-enters the saved fullscreen flags; false when leaving
  // or re-entering fullscreen failed.
  bool restore_placement(const WindowPlacement& placement);
  void shutdown();

  // Blocks while the program is in the background; false when it was
  // told to end meanwhile.
  bool suspend_in_background();

  // Window size steps (scale 1..8) while windowed; false when ignored.
  bool step_window_scale(int delta);
  int window_scale() const { return scale_; }
  // 0..100.
  void set_volume(int volume) { audio_.set_volume(volume); }
  int volume() const { return audio_.volume(); }
  HostAudio& audio() { return audio_; }
  bool fps_in_title() const { return fps_in_title_; }

  InputDevices& devices() { return devices_; }
  // The drawable size the current layout was computed for.
  std::pair<int, int> layout_drawable() const { return {logged_dw_, logged_dh_}; }

  bool created() const { return renderer_ != nullptr; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  int frame_width() const { return frame_w_; }
  int frame_height() const { return frame_h_; }
  int window_mode() const { return window_mode_; }
  const PresentLayout& layout() const { return layout_; }
  std::pair<int, int> sharp_target_size() const { return {sharp_w_, sharp_h_}; }
  std::uint64_t presentation_period() const { return period_ns_; }
  struct Margins {
    int left = 0, right = 0, top = 0, bottom = 0;
  };
  Margins margins() const { return margins_; }
  bool expanded() const { return expanded_; }
  bool linear_filtering() const { return linear_; }
  bool blending() const { return blender_.enabled(); }
  void set_fps_in_title(bool on);
  // What the fps read-out says besides the guest's speed: paused, or the
  // fast-forward factor (1 when not fast-forwarding).
  void set_title_speed(bool paused, int fast_forward_factor);

private:
  bool create_frame_texture(int width, int height, const char* failure_format);
  bool copy_through_sharp_target(const SDL_Rect& dst);
  void drop_sharp_target();
  void log_layout_change(int dw, int dh);
  // `again`: the image shown before, presented again between guest frames.
  void draw_and_present(std::int64_t sequence, bool again);
  void draw_overlay_layers();
  void record_diagnostic(std::int64_t sequence, bool again, bool camera_active, bool resync,
                         std::uint64_t deadline, std::uint64_t entry_ns, std::uint64_t exit_ns);
  bool presentation_due(std::uint64_t now) const;
  bool camera_active() const;
  std::uint64_t now() const { return clock_(); }
  const std::uint32_t* translate_words(const std::uint32_t* words, std::size_t count,
                                       std::vector<std::uint32_t>& out) const;
  void record_cadence(std::uint64_t before, std::uint64_t after);
  void set_texture_filter();
  void update_title(std::int64_t sequence);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* sharp_target_ = nullptr;
  int sharp_w_ = 0, sharp_h_ = 0;
  bool sharp_failed_ = false;

  int frame_w_ = 240, frame_h_ = 160;
  bool expanded_ = false, adaptive_ = false, resizable_ = false;
  bool linear_ = false, sharp_ = false;
  int window_mode_ = 0;
  int scale_ = 1;

  int logged_dw_ = -1, logged_dh_ = -1;
  PresentLayout layout_;
  PresentLayout logged_layout_;

  std::uint64_t period_ns_ = 0;
  std::uint64_t deadline_ns_ = 0;
  bool settings_attached_ = false;

  Margins margins_;
  CameraLayers camera_;
  std::vector<std::uint8_t> camera_base_scratch_, camera_composed_scratch_, camera_behind_scratch_;
  std::vector<std::uint32_t> camera_unit_scratch_, camera_above_scratch_;
  std::function<std::uint64_t()> clock_ = [] { return static_cast<std::uint64_t>(platform::monotonic_ns()); };
  std::array<std::function<void(SDL_Renderer*)>, static_cast<std::size_t>(OverlayLayer::Count)> overlay_;
  bool has_image_ = false;
  bool image_waiting_ = false; // taken, not yet presented
  std::int64_t image_received_ns_ = 0, image_uploaded_ns_ = 0;
  bool image_upload_error_ = false;
  std::uint32_t resyncs_ = 0;
  std::optional<DiagnosticTrace> diagnostic_;
  bool continuous_scroll_ = false;
  std::int64_t image_sequence_ = -1;

  std::optional<PresentCadence> cadence_;
  std::unique_ptr<platform::CompositorClock> compositor_;
  PresentTrace trace_;

  std::string base_title_;
  bool fps_in_title_ = false;
  std::uint64_t title_guest_frames_ = 0;
  std::int64_t title_last_sequence_ = -1;
  bool title_paused_ = false;
  int title_factor_ = 1;
  std::uint64_t title_tick_ = 0; // now() of the last title update

  InputDevices devices_;
  HostAudio audio_;
  FrameBlender blender_;
  std::unique_ptr<ScreenColourTable> colour_table_;
  std::vector<std::uint8_t> colour_scratch_;
};

// The window the start-up created, or null before creation and after shutdown.
HostWindow* active_host_window();

// The largest scale up to `requested` at which the window fits the
// display (at least 1).
int fitting_window_scale(int requested, int frame_w, int frame_h, int display_w, int display_h);

// The title with its speed read-out: "BASE - 59.7 fps", "BASE - 239.0 fps x4"
// while fast-forwarding, "BASE - paused".
std::string speed_title(const std::string& base, double guest_fps, bool paused, int fast_forward_factor);

} // namespace velmora

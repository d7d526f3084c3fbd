#pragma once
// The one host window: SDL window, renderer and the streaming texture each
// finished guest frame goes into, and presenting it: blending, screen
// colours, the scalers, the camera's layers, the overlays and the placement
// of the picture inside the window, on the pacer's deadlines. Display
// modes, the title and the diagnostics are pieces of their own; the audio
// output and the controllers live beside the window (host_devices.hpp).

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/camera_layers.hpp"
#include "host/display_modes.hpp"
#include "host/frame_blender.hpp"
#include "host/host_switches.hpp"
#include "host/host_touch.hpp"
#include "host/present_layout.hpp"
#include "host/present_pacer.hpp"
#include "host/presentation_diagnostics.hpp"
#include "host/screen_colour.hpp"
#include "host/sharp_scaler.hpp"
#include "host/window_title.hpp"
#include "platform/precise_clock.hpp"

namespace velmora {

struct HostWindowOptions {
  int scale = 3;
  int width = 240, height = 160;
  std::string title;
  std::optional<std::string> screen; // --screen text
  bool linear_filter = false;
  bool sharp_filter = false;
  bool adaptive = false;
  bool resizable = false;
  PresentationSwitches switches;
};

// The part of the player's settings the window applies.
struct PresentationSettings {
  bool camera_smoothing = false;
  int presentation_hz = 165; // 60, 120, 144 or 165
  bool smooth = false;       // linear filtering
  bool blend = true;
  int volume = 100; // for the audio output beside the window
  bool mute = false;
  bool stereo = true; // left/right pairs to a stereo device, or the mono mix
  bool fps = false;
};

// What is drawn over the picture, in this order, at every present.
// GameHook and TouchPad draw in drawable pixels (no logical size).
enum class OverlayLayer {
  Portraits,
  GameHook,
  TouchPad,
  DamageNumbers,
  Messages, // the on-screen messages, under the HD panels
  BattleMenus,
  Panels,
  MenuCanvas,
  Count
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
  // What looks at each image the window takes, before it is blended: the
  // RGB24 frame, its width and height, and whether the camera glides it
  // (the HD portraits search it). Empty: nothing.
  using FrameObserver = std::function<void(const std::uint8_t*, int, int, bool)>;
  void set_frame_observer(FrameObserver observer) { frame_observer_ = std::move(observer); }
  // Called once, at the next present, with everything drawn and before it
  // is shown (a screenshot of the window reads it there).
  void capture_next_present(std::function<void(SDL_Renderer*)> capture) { capture_ = std::move(capture); }
  // The clock presents are timed by (steady nanoseconds); tests set their own.
  void set_clock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }
  // While the pointer pans the camera, it scrolls continuously.
  void set_continuous_scroll(bool on) { continuous_scroll_ = on; }
  // While the camera glides between guest frames, how far the picture shown
  // now lags the camera's target, canvas pixels; nothing otherwise.
  std::optional<std::pair<double, double>> camera_lag() const;
  bool set_window_mode(int mode);
  bool resize_frame(int width, int height);
  // 320 x 180 frames with the 240 x 160 picture at (left, top), or back.
  bool set_expanded_view(bool on, int left, int top, std::int64_t source_frame);
  // The presentation part of the player's settings (the volume goes to
  // the audio output: apply_player_settings in host_devices.hpp).
  void apply_settings(const PresentationSettings& settings);
  // See change_display and restore_window_placement; these keep the
  // window's mode in step.
  DisplayChange apply_display_settings(bool borderless, int resolution, int scale);
  WindowPlacement placement() const { return window_placement(window_); }
  bool restore_placement(const WindowPlacement& placement);
  std::pair<int, int> drawable_size() const;
  void shutdown();

  // Window size steps (scale 1..8) while windowed; false when ignored.
  bool step_window_scale(int delta);
  int window_scale() const { return scale_; }
  bool fps_in_title() const { return title_.fps_shown(); }

  // The drawable size the current layout was computed for.
  std::pair<int, int> layout_drawable() const { return {logged_dw_, logged_dh_}; }

  // Touch input: the pad, its fingers and the way to the touch layer.
  HostTouch& touch() { return touch_; }
  const HostTouch& touch() const { return touch_; }

  bool created() const { return renderer_ != nullptr; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  int frame_width() const { return frame_w_; }
  int frame_height() const { return frame_h_; }
  int window_mode() const { return window_mode_; }
  const PresentLayout& layout() const { return layout_; }
  std::pair<int, int> sharp_target_size() const { return sharp_scaler_.target_size(); }
  std::uint64_t presentation_period() const { return pacer_.period_ns; }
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
  bool create_renderer(bool vsync);
  bool create_frame_texture(int width, int height, const char* failure_format);
  void log_layout_change(int dw, int dh);
  // Hands the presentation to touch input (and so to the touch layer).
  void update_touch_presentation();
  // `again`: the image shown before, presented again between guest frames.
  void draw_and_present(std::int64_t sequence, bool again);
  void draw_picture(const SDL_Rect& dst, bool camera_active, std::uint64_t now_ns);
  void draw_overlay_layers();
  bool camera_active() const;
  std::uint64_t now() const { return clock_(); }
  const std::uint32_t* translate_words(const std::uint32_t* words, std::size_t count,
                                       std::vector<std::uint32_t>& out) const;
  void set_texture_filter();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SharpScaler sharp_scaler_;

  int frame_w_ = 240, frame_h_ = 160;
  bool expanded_ = false, adaptive_ = false, resizable_ = false;
  bool linear_ = false, sharp_ = false;
  int window_mode_ = 0;
  int scale_ = 1;
  std::optional<std::pair<int, int>> forced_drawable_;

  int logged_dw_ = -1, logged_dh_ = -1;
  PresentLayout layout_;
  PresentLayout logged_layout_;
  PresentPacer pacer_;

  Margins margins_;
  CameraLayers camera_;
  std::vector<std::uint8_t> camera_base_scratch_, camera_composed_scratch_, camera_behind_scratch_;
  std::vector<std::uint32_t> camera_unit_scratch_, camera_above_scratch_;
  std::function<std::uint64_t()> clock_ = [] { return static_cast<std::uint64_t>(platform::monotonic_ns()); };
  std::array<std::function<void(SDL_Renderer*)>, static_cast<std::size_t>(OverlayLayer::Count)> overlay_;
  FrameObserver frame_observer_;
  std::int64_t observed_ns_ = 0; // when the observer last finished, and what it took
  std::uint32_t observe_us_ = 0;
  std::function<void(SDL_Renderer*)> capture_;
  bool has_image_ = false;
  bool image_waiting_ = false; // taken, not yet presented
  std::int64_t image_received_ns_ = 0, image_uploaded_ns_ = 0;
  bool image_upload_error_ = false;
  bool continuous_scroll_ = false;
  std::int64_t image_sequence_ = -1;

  HostTouch touch_;
  PresentationDiagnostics diagnostics_;
  WindowTitle title_;
  FrameBlender blender_;
  std::unique_ptr<ScreenColourTable> colour_table_;
  std::vector<std::uint8_t> colour_scratch_;
};

// The window the start-up created, or null before creation and after shutdown.
HostWindow* active_host_window();

} // namespace velmora

#include "host/host_window.hpp"

#include <algorithm>
#include <cstring>

#include "host/host_log.hpp"

namespace velmora {

using host_detail::log_line;

namespace {

// Set as the last step of a successful create and cleared by shutdown, so a window that failed to
// open is not published here. If two windows are created, the later one takes the place.
HostWindow* g_active_window = nullptr;

// Sharp wins over linear when both are set.
const char* scaler_name(bool sharp, bool linear) { return sharp ? "sharp" : (linear ? "linear" : "nearest"); }

} // namespace

// Null before a create has succeeded and after the active window's shutdown, so callers have to
// check it.
HostWindow* active_host_window() { return g_active_window; }

bool HostWindow::create(const HostWindowOptions& options) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    log_line("host_window: SDL_InitSubSystem(VIDEO) failed: %s\n", SDL_GetError());
    return false;
  }
  // Without a display SDL falls back to drivers that draw nowhere; a window
  // nobody can see is refused unless one was asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool invisible =
      driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible && !options.switches.video_driver_named) {
    log_line("host_window: no display to show a window on (SDL video driver \"%s\"); set DISPLAY or "
             "WAYLAND_DISPLAY\n",
             driver);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_line("host_window: SDL_InitSubSystem(AUDIO) failed: %s\n", SDL_GetError());
  }
  const Uint32 pads = SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR;
  if (SDL_WasInit(pads) != pads) {
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
    if (SDL_InitSubSystem(pads) != 0) {
      log_line("host_window: SDL controller/sensor init failed: %s\n", SDL_GetError());
    }
  }

  pacer_ = PresentPacer{};
  pacer_.period_ns = presentation_period_ns(options.switches.presentation_hz.value_or(0));

  blender_.set_enabled(options.switches.frame_blend);
  log_line("host_window: two-frame display blending %s (VELMORA_FRAME_BLEND=0 disables)\n",
           blender_.enabled() ? "ON" : "OFF");

  frame_w_ = options.width < 1 ? 240 : options.width;
  frame_h_ = options.height < 1 ? 160 : options.height;
  int scale = std::max(options.scale, 1);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const int fitting = fitting_window_scale(scale, frame_w_, frame_h_, usable.w, usable.h);
    if (fitting != scale) {
      log_line("host_window: scale %d does not fit the display's %dx%d; using scale %d\n", scale, usable.w,
               usable.h, fitting);
      scale = fitting;
    }
  }
  scale_ = std::min(scale, 8);
  expanded_ = !(frame_w_ == 240 && frame_h_ == 160);
  adaptive_ = options.adaptive;
  resizable_ = options.resizable;
  linear_ = options.linear_filter && !options.sharp_filter;
  camera_.set_linear(linear_);
  sharp_ = options.sharp_filter;
  forced_drawable_ = options.switches.forced_drawable;
  title_.set_base(options.title.empty() ? "velmora" : options.title);

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_ ? "linear" : "nearest");
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (expanded_ || adaptive_ || resizable_) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  window_ = SDL_CreateWindow(title_.base().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             scale * frame_w_, scale * frame_h_, flags);
  if (window_ == nullptr) {
    log_line("host_window: SDL_CreateWindow failed: %s\n", SDL_GetError());
    return false;
  }
  if (!create_renderer(options.switches.vsync)) {
    shutdown();
    return false;
  }
  const int display = SDL_GetWindowDisplayIndex(window_);
  // Millimetres for touch come from the display's density (96 DPI when it
  // tells none believable).
  float dpi = 0;
  if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || !(dpi >= 40)) {
    dpi = 96;
  }
  touch_.configure(options.switches.touch, dpi / 25.4f);
  SDL_DisplayMode mode{};
  SDL_GetCurrentDisplayMode(std::max(display, 0), &mode);
  log_line("host_window: %s display=%d mode=%dx%d@%dHz\n", "open", display, mode.w, mode.h,
           mode.refresh_rate);

  diagnostics_.open(options.switches);

  if (expanded_ || adaptive_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  } else {
    SDL_RenderSetLogicalSize(renderer_, frame_w_, frame_h_);
  }
  if (!create_frame_texture(frame_w_, frame_h_, "host_window: SDL_CreateTexture failed: %s\n")) {
    shutdown();
    return false;
  }

  ScreenMode screen = ScreenMode::Raw;
  if (options.screen) {
    screen = parse_screen_mode(*options.screen).value_or(screen);
  }
  if (options.switches.screen) {
    screen = parse_screen_mode(*options.switches.screen).value_or(screen);
  }
  colour_table_ = ScreenColourTable::build(screen);
  if (colour_table_) {
    colour_scratch_.assign(static_cast<std::size_t>(frame_w_) * frame_h_ * 3, 0);
  }

  title_.restart(now());
  g_active_window = this;
  return true;
}

// Synchronised when asked for, then accelerated, then software.
bool HostWindow::create_renderer(bool vsync) {
  // Only a preference: where this driver does not exist, SDL picks another that supports the
  // requested flags.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
  if (vsync) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      log_line(
          "host_window: synchronized renderer unavailable; falling back to unsynchronized presentation: %s\n",
          SDL_GetError());
    }
  }
  // Each fallback runs only while renderer_ is still null, so the first one that succeeds is kept.
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    log_line("host_window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
    return false;
  }
  // The log reports the flags SDL actually granted, which may differ from those asked for.
  SDL_RendererInfo info{};
  const bool have_info = SDL_GetRendererInfo(renderer_, &info) == 0;
  log_line("host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
           have_info && info.name ? info.name : "unknown", have_info ? info.flags : 0u,
           have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no",
           adaptive_ ? " (adaptive)" : "", scaler_name(sharp_, linear_));
  return true;
}

// The new texture is created before the old one is destroyed, so a failure leaves the previous
// picture usable. failure_format must hold exactly one %s, for SDL's error text.
bool HostWindow::create_frame_texture(int width, int height, const char* failure_format) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (texture == nullptr) {
    log_line(failure_format, SDL_GetError());
    return false;
  }
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
  }
  // The sharp scaler worked from the old texture's size, so its state goes before the new texture
  // takes over.
  sharp_scaler_.drop();
  texture_ = texture;
  set_texture_filter();
  return true;
}

// Asking for the current size succeeds without touching the texture. The size fields change only
// after the new texture exists, so a failed resize leaves them matching the old one.
bool HostWindow::resize_frame(int width, int height) {
  if (!created() || width < 1 || height < 1) {
    return false;
  }
  if (width == frame_w_ && height == frame_h_) {
    return true;
  }
  if (!create_frame_texture(width, height, "host_window: dynamic SDL_CreateTexture failed: %s\n")) {
    return false;
  }
  frame_w_ = width;
  frame_h_ = height;
  expanded_ = !(width == 240 && height == 160);
  // present writes width * height * 3 bytes into this buffer, so it has to follow the frame size;
  // 320x180 needs 172800 bytes.
  if (colour_table_) {
    colour_scratch_.assign(static_cast<std::size_t>(width) * height * 3, 0);
  }
  return true;
}

// Out-of-range modes are clamped to 0-2. The current mode is passed along with the new one and is
// replaced only on success, so a failed switch keeps the record of where the window is.
bool HostWindow::set_window_mode(int mode) {
  if (!created()) {
    return false;
  }
  mode = std::clamp(mode, 0, 2);
  if (!velmora::set_window_mode(window_, mode, window_mode_, scale_, frame_w_, frame_h_)) {
    return false;
  }
  window_mode_ = mode;
  return true;
}

// Works only in mode 0. The scale stays within 1-8, and a step at either limit still returns true
// and recentres the window. With a 240x160 frame, going from scale 3 to 4 gives a 960x640 window.
bool HostWindow::step_window_scale(int delta) {
  if (!created() || window_mode_ != 0) {
    return false;
  }
  scale_ = std::clamp(scale_ + delta, 1, 8);
  SDL_SetWindowSize(window_, scale_ * frame_w_, scale_ * frame_h_);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return true;
}

bool HostWindow::restore_placement(const WindowPlacement& placement) {
  if (window_ == nullptr) {
    return false;
  }
  const bool ok = restore_window_placement(window_, placement);
  // Read back from the window even when the restore reports failure, so that later scale steps and
  // mode changes start from its real state.
  window_mode_ = window_mode_of(SDL_GetWindowFlags(window_));
  return ok;
}

DisplayChange HostWindow::apply_display_settings(bool borderless, int resolution, int scale) {
  if (!created()) {
    return {};
  }
  DisplayChange result = change_display(window_, borderless, resolution, scale);
  // The mode is taken from the window's flags rather than from the request, so it is right
  // whatever the change managed to do.
  window_mode_ = window_mode_of(SDL_GetWindowFlags(window_));
  return result;
}

// A forced size replaces any measurement. The renderer's output is asked only when the window
// gives no usable size, and with neither the result is 0x0.
std::pair<int, int> HostWindow::drawable_size() const {
  if (forced_drawable_) {
    return *forced_drawable_;
  }
  int w = 0, h = 0;
  if (window_ != nullptr) {
    SDL_GetWindowSize(window_, &w, &h);
  }
  if ((w <= 0 || h <= 0) && renderer_ != nullptr) {
    SDL_GetRendererOutputSize(renderer_, &w, &h);
  }
  return {w, h};
}

// The image is taken in every call; before the presentation deadline it
// waits in the texture for the next present (`present_again`).
void HostWindow::present(const std::uint8_t* frame, std::int64_t sequence) {
  if (!created() || frame == nullptr) {
    return;
  }
  // A pause hands the same frame over again and again: before the next
  // deadline there is nothing to do with it.
  if (has_image_ && sequence != -1 && sequence == image_sequence_ && !presentation_due(pacer_, now())) {
    return;
  }
  if (frame_observer_) {
    const std::uint64_t start = now();
    frame_observer_(frame, frame_w_, frame_h_, camera_active());
    observed_ns_ = static_cast<std::int64_t>(now());
    observe_us_ = static_cast<std::uint32_t>((static_cast<std::uint64_t>(observed_ns_) - start) / 1000);
  }
  const auto fw = static_cast<std::uint32_t>(frame_w_);
  const auto fh = static_cast<std::uint32_t>(frame_h_);
  const std::uint8_t* pixels = blender_.blend(frame, fw, fh, sequence);
  if (colour_table_) {
    colour_table_->apply(pixels, colour_scratch_.data(), static_cast<std::size_t>(fw) * fh);
    pixels = colour_scratch_.data();
  }
  image_received_ns_ = static_cast<std::int64_t>(now());
  const bool uploaded = SDL_UpdateTexture(texture_, nullptr, pixels, frame_w_ * 3) == 0;
  image_uploaded_ns_ = static_cast<std::int64_t>(now());
  image_upload_error_ = !uploaded;
  has_image_ = true;
  image_waiting_ = true;
  image_sequence_ = sequence;
  if (presentation_due(pacer_, now())) {
    draw_and_present(sequence, false);
  }
}

// Worth a present between guest frames: an image that came before its
// deadline, or a camera (or unit) still on its way or just arrived.
void HostWindow::present_again() {
  if (!created() || !has_image_ || !pacing(pacer_)) {
    return;
  }
  // One reading serves both the deadline test and the camera test, so the two agree on the moment.
  const std::uint64_t at = now();
  if (!presentation_due(pacer_, at) ||
      !(image_waiting_ || (camera_active() && camera_.moving(static_cast<std::int64_t>(at))))) {
    return;
  }
  // The image keeps its own sequence number; the flag tells the record that this present did not
  // come from a new frame.
  draw_and_present(image_sequence_, true);
}

std::optional<std::pair<double, double>> HostWindow::camera_lag() const {
  if (!camera_active()) {
    return std::nullopt;
  }
  const auto at = static_cast<std::int64_t>(now());
  return std::pair<double, double>{camera_.presenter().lag_x(at), camera_.presenter().lag_y(at)};
}

// The camera needs a presentation period, since gliding happens in presents between guest frames,
// and a frame of exactly the layer canvas size. In any other case the frame texture is shown.
bool HostWindow::camera_active() const {
  return pacer_.period_ns != 0 && expanded_ && !adaptive_ && frame_w_ == kLayerCanvasWidth &&
         frame_h_ == kLayerCanvasHeight;
}

void HostWindow::submit_camera_frame(const CameraSubmission& frame) {
  // A submission the camera recognises as a repeat ends here, before the costly recolouring of
  // whole canvases.
  if (!created() || camera_.repeats(frame)) {
    return;
  }
  // Shallow copies: the pointers below are redirected to translated pixels while the caller's
  // submission and unit stay untouched. Without a colour table the original pointers go through as
  // they are.
  CameraSubmission shown = frame;
  CameraUnit unit = frame.unit != nullptr ? *frame.unit : CameraUnit{};
  if (colour_table_ && frame.base != nullptr && frame.composed != nullptr) {
    constexpr std::size_t kPixels = std::size_t{kLayerCanvasWidth} * kLayerCanvasHeight;
    // The scratch buffers are members, so their memory is reused between submissions and outlives
    // this call.
    camera_base_scratch_.resize(kPixels * 3);
    camera_composed_scratch_.resize(kPixels * 3);
    colour_table_->apply(frame.base, camera_base_scratch_.data(), kPixels);
    colour_table_->apply(frame.composed, camera_composed_scratch_.data(), kPixels);
    shown.base = camera_base_scratch_.data();
    shown.composed = camera_composed_scratch_.data();
    if (frame.unit != nullptr) {
      camera_behind_scratch_.resize(kPixels * 3);
      colour_table_->apply(unit.behind, camera_behind_scratch_.data(), kPixels);
      unit.behind = camera_behind_scratch_.data();
      // A negative box side counts as zero, which keeps the conversion to an unsigned size from
      // becoming huge.
      const std::size_t box =
          static_cast<std::size_t>(std::max(unit.box_width, 0)) * std::max(unit.box_height, 0);
      unit.pixels = translate_words(unit.pixels, box, camera_unit_scratch_);
      unit.above = translate_words(unit.above, box, camera_above_scratch_);
      shown.unit = &unit;
    }
  }
  camera_.prepare(renderer_, shown, static_cast<std::int64_t>(now()));
}

// ARGB words through the screen colour table, alpha kept.
const std::uint32_t* HostWindow::translate_words(const std::uint32_t* words, std::size_t count,
                                                 std::vector<std::uint32_t>& out) const {
  // A null layer stays null, so an absent one is not turned into an empty buffer.
  if (words == nullptr) {
    return nullptr;
  }
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The table is indexed by the top five bits of each channel. For 0xFFF80840 red F8 gives 31,
    // green 08 gives 1 and blue 40 gives 8; the entry's colour is then packed back under the
    // unchanged alpha FF.
    const std::uint32_t w = words[i];
    const auto& rgb = colour_table_->at((w >> 19) & 31, (w >> 11) & 31, (w >> 3) & 31);
    out[i] = (w & 0xFF000000u) | static_cast<std::uint32_t>(rgb[0]) << 16 |
             static_cast<std::uint32_t>(rgb[1]) << 8 | rgb[2];
  }
  return out.data();
}

void HostWindow::draw_and_present(std::int64_t sequence, bool again) {
  image_waiting_ = false;
  const std::uint64_t start_ns = now();
  const std::uint64_t deadline_before = pacer_.deadline_ns;
  SDL_SetRenderDrawColor(renderer_, 7, 11, 20, 255);
  SDL_RenderClear(renderer_);

  int dw = 0, dh = 0;
  if (adaptive_) {
    SDL_GetWindowSize(window_, &dw, &dh);
  } else if (SDL_GetRendererOutputSize(renderer_, &dw, &dh) != 0) {
    SDL_GetWindowSize(window_, &dw, &dh);
  }
  const ViewKind kind = adaptive_ ? ViewKind::Adaptive : (expanded_ ? ViewKind::Expanded : ViewKind::Native);
  layout_ = compute_present_layout(dw, dh, frame_w_, frame_h_, kind);
  log_layout_change(dw, dh);

  const SDL_Rect dst{layout_.x, layout_.y, layout_.w, layout_.h};
  const bool camera_active = this->camera_active();
  draw_picture(dst, camera_active, start_ns);
  draw_overlay_layers();
  if (capture_) {
    const auto capture = std::move(capture_);
    capture_ = nullptr;
    capture(renderer_);
  }
  const std::uint64_t before = diagnostics_.before_present();
  SDL_RenderPresent(renderer_);
  diagnostics_.after_present(before, window_);

  // Only called when due: the deadline is not after `now`.
  const bool resync = advance_deadline(pacer_, now());
  PresentRecord record;
  record.sequence = sequence;
  record.again = again;
  record.camera_active = camera_active;
  record.resync = resync;
  record.deadline_ns = deadline_before;
  record.period_ns = pacer_.period_ns;
  record.entry_ns = start_ns;
  record.exit_ns = now();
  record.image_received_ns = image_received_ns_;
  record.image_uploaded_ns = image_uploaded_ns_;
  record.upload_error = image_upload_error_;
  record.resyncs = pacer_.resyncs;
  record.layout_w = layout_.w;
  record.layout_h = layout_.h;
  record.portrait_observe_end_ns = observed_ns_;
  record.portrait_us = again ? 0 : observe_us_;
  diagnostics_.on_present(record, camera_, renderer_);
  title_.on_present(sequence, record.exit_ns, window_);
}

// The camera's layers when they glide, else the frame texture: filling the
// window in the native view, in the layout's rectangle otherwise, through
// the sharp scaler when it is chosen and the scale is not whole.
void HostWindow::draw_picture(const SDL_Rect& dst, bool camera_active, std::uint64_t now_ns) {
  if (camera_active) {
    camera_.set_continuous_scroll(continuous_scroll_, static_cast<std::int64_t>(now_ns));
  }
  // When the camera is active but draws nothing, the frame texture below takes its place.
  const bool camera_drew = camera_active && camera_.draw(renderer_, dst, static_cast<std::int64_t>(now_ns));
  // With no destination the texture fills the logical 240x160 area, which SDL scales to the
  // window.
  if (!camera_drew && !expanded_ && !adaptive_) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  } else if (!camera_drew && layout_.w >= 1 && layout_.h >= 1) {
    // If the sharp scaler cannot draw, the plain copy still shows the picture. An empty layout, as
    // with a minimised window, draws nothing.
    if (!(sharp_ && layout_.integer_scale < 1 &&
          sharp_scaler_.draw(renderer_, texture_, frame_w_, frame_h_, dst, linear_))) {
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
  }
}

void HostWindow::set_overlay_layer(OverlayLayer layer, std::function<void(SDL_Renderer*)> draw) {
  // Replaces the layer's previous callback; an empty function removes the layer, because drawing
  // skips empty ones.
  overlay_[static_cast<std::size_t>(layer)] = std::move(draw);
}

// The game hook and the touch pad draw in drawable pixels: the logical size
// and viewport are cleared around them and put back after.
void HostWindow::draw_overlay_layers() {
  const auto draw = [this](OverlayLayer layer) {
    if (const auto& f = overlay_[static_cast<std::size_t>(layer)]) {
      f(renderer_);
    }
  };
  draw(OverlayLayer::Portraits);
  const auto& hook = overlay_[static_cast<std::size_t>(OverlayLayer::GameHook)];
  const auto& touch = overlay_[static_cast<std::size_t>(OverlayLayer::TouchPad)];
  if (hook || touch) {
    int logical_w = 0, logical_h = 0;
    SDL_Rect viewport{};
    SDL_RenderGetLogicalSize(renderer_, &logical_w, &logical_h);
    SDL_RenderGetViewport(renderer_, &viewport);
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
    draw(OverlayLayer::GameHook);
    draw(OverlayLayer::TouchPad);
    SDL_RenderSetLogicalSize(renderer_, logical_w, logical_h);
    SDL_RenderSetViewport(renderer_, logical_w != 0 ? nullptr : &viewport);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  }
  draw(OverlayLayer::DamageNumbers);
  draw(OverlayLayer::Messages);
  draw(OverlayLayer::BattleMenus);
  draw(OverlayLayer::Panels);
  draw(OverlayLayer::MenuCanvas);
}

// The hint reaches only textures created later, so the existing frame texture is switched directly
// and the camera is told separately.
void HostWindow::set_texture_filter() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_ ? "linear" : "nearest");
  camera_.set_linear(linear_);
  if (texture_ != nullptr) {
    SDL_SetTextureScaleMode(texture_, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
}

void HostWindow::apply_settings(const PresentationSettings& settings) {
  pacer_.attached = true;
  // Smoothing off gives a period of 0, which also makes camera_active false.
  const std::uint64_t period =
      settings.camera_smoothing ? presentation_period_ns(settings.presentation_hz) : 0;
  const int target = period != 0 ? settings.presentation_hz : 0;
  // The camera starts over when the period changes, as its motion so far was timed for the old
  // one.
  if (set_period(pacer_, period)) {
    camera_.reset();
    log_line("tessaly_presentation smoothing=%s target_hz=%d\n", target != 0 ? "ON" : "OFF", target);
  }
  if (settings.smooth != linear_) {
    linear_ = settings.smooth;
    // Choosing smooth turns the sharp scaler off for good: clearing smooth later gives nearest,
    // not sharp.
    if (linear_ && sharp_) {
      sharp_ = false;
      sharp_scaler_.drop();
    }
    set_texture_filter();
  }
  // Tested first because re-enabling would discard the previous frame each time unrelated settings
  // are applied.
  if (settings.blend != blender_.enabled()) {
    blender_.set_enabled(settings.blend); // also forgets the previous frame
  }
  set_fps_in_title(settings.fps);
}

// `source_frame` is for the camera presenter, which keeps its own copy.
bool HostWindow::set_expanded_view(bool on, int left, int top, std::int64_t /*source_frame*/) {
  if (!created()) {
    return false;
  }
  // The expanded frame has 80 more columns and 20 more rows than the native one, split around the
  // native picture: left 30 and top 5 leave 50 on the right and 15 below. This comes before the
  // early return so the split can move while the view stays expanded.
  margins_ = on ? Margins{left, 80 - left, top, 20 - top} : Margins{};
  const bool was_on = frame_w_ == 320 && frame_h_ == 180;
  if (on == was_on) {
    return true;
  }
  if (!resize_frame(on ? 320 : 240, on ? 180 : 160)) {
    return false;
  }
  // The expanded view is placed by the layout in output pixels, so SDL's own scaling has to be
  // off; going back restores the logical size that the native copy relies on.
  if (on) {
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
  } else {
    SDL_RenderSetLogicalSize(renderer_, 240, 160);
  }
  return true;
}

void HostWindow::log_layout_change(int dw, int dh) {
  if (dw == logged_dw_ && dh == logged_dh_ && layout_ == logged_layout_) {
    return;
  }
  logged_dw_ = dw;
  logged_dh_ = dh;
  logged_layout_ = layout_;
  int ow = 0, oh = 0, ww = 0, wh = 0;
  SDL_GetRendererOutputSize(renderer_, &ow, &oh);
  SDL_GetWindowSize(window_, &ww, &wh);
  SDL_Rect viewport{};
  SDL_RenderGetViewport(renderer_, &viewport);
  log_line(
      "host_window: presentation drawable=%dx%d output=%dx%d window=%dx%d viewport=%d,%d %dx%d logical=%dx%d "
      "layout=%d,%d %dx%d\n",
      dw, dh, ow, oh, ww, wh, viewport.x, viewport.y, viewport.w, viewport.h, frame_w_, frame_h_, layout_.x,
      layout_.y, layout_.w, layout_.h);
  update_touch_presentation();
  touch_.log_pad();
}

void HostWindow::update_touch_presentation() {
  const auto [pw, ph] = drawable_size();
  const auto margin = [](int v) { return static_cast<unsigned>(std::max(v, 0)); };
  touch_.present_at(
      {pw,
       ph,
       layout_,
       frame_w_,
       frame_h_,
       {margin(margins_.left), margin(margins_.top), margin(margins_.right), margin(margins_.bottom)}});
}

void HostWindow::set_fps_in_title(bool on) { title_.set_fps_shown(on, now(), window_); }

void HostWindow::set_title_speed(bool paused, int fast_forward_factor) {
  title_.set_speed(paused, fast_forward_factor);
}

// Textures and the camera's resources go before the renderer that owns them, and the renderer
// before its window. Handles are set to null, so a second call finds none left to destroy. The SDL
// subsystems stay initialised.
void HostWindow::shutdown() {
  if (g_active_window == this) {
    g_active_window = nullptr;
  }
  diagnostics_.close();
  sharp_scaler_.drop();
  camera_.release();
  has_image_ = image_waiting_ = false;
  if (texture_ != nullptr) {
    SDL_DestroyTexture(texture_);
    texture_ = nullptr;
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
  }
}

} // namespace velmora

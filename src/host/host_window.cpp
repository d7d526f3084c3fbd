#include "host/host_window.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/host_log.hpp"
#include "platform/environment.hpp"
#include "support/presentation_rate.hpp"
#include "support/text.hpp"

namespace velmora {

using host_detail::env_switch_on;
using host_detail::log_line;

namespace {

HostWindow* g_active_window = nullptr;

// 1 borderless (both fullscreen bits), 2 other fullscreen, 0 windowed.
int window_mode_of(Uint32 flags) {
  const Uint32 both = SDL_WINDOW_FULLSCREEN_DESKTOP;
  return (flags & both) == both ? 1 : ((flags & both) != 0 ? 2 : 0);
}

const char* scaler_name(bool sharp, bool linear) { return sharp ? "sharp" : (linear ? "linear" : "nearest"); }

} // namespace

std::uint64_t presentation_period_ns(const char* text) {
  const std::optional<int> hz = text != nullptr ? parse_presentation_rate(text) : std::nullopt;
  return hz ? 1'000'000'000ull / static_cast<std::uint64_t>(*hz) : 0;
}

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
  if (invisible && !platform::get_environment("SDL_VIDEODRIVER")) {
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

  const auto hz = platform::get_environment("TESSALY_PRESENT_HZ");
  period_ns_ = presentation_period_ns(hz ? hz->c_str() : nullptr);
  deadline_ns_ = 0;

  const auto blend = platform::get_environment("VELMORA_FRAME_BLEND");
  blender_.set_enabled(!(blend && !blend->empty() && (*blend)[0] == '0'));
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
  // Plain ASCII: window managers that read the legacy title property
  // garble anything else, and some then keep the old title.
  base_title_ = ascii_text(options.title.empty() ? "velmora" : options.title);

  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_ ? "linear" : "nearest");
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (expanded_ || adaptive_ || resizable_) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  window_ = SDL_CreateWindow(base_title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             scale * frame_w_, scale * frame_h_, flags);
  if (window_ == nullptr) {
    log_line("host_window: SDL_CreateWindow failed: %s\n", SDL_GetError());
    return false;
  }

  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "direct3d11");
  const bool want_vsync = env_switch_on("VELMORA_VSYNC") && !env_switch_on("VELMORA_NO_VSYNC");
  if (want_vsync) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) {
      log_line(
          "host_window: synchronized renderer unavailable; falling back to unsynchronized presentation: %s\n",
          SDL_GetError());
    }
  }
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  }
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    log_line("host_window: SDL_CreateRenderer failed: %s\n", SDL_GetError());
    shutdown();
    return false;
  }

  SDL_RendererInfo info{};
  const bool have_info = SDL_GetRendererInfo(renderer_, &info) == 0;
  log_line("host_window: renderer=%s flags=0x%08x vsync=%s%s scaler=%s\n",
           have_info && info.name ? info.name : "unknown", have_info ? info.flags : 0u,
           have_info && (info.flags & SDL_RENDERER_PRESENTVSYNC) ? "yes" : "no",
           adaptive_ ? " (adaptive)" : "", scaler_name(sharp_, linear_));
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_DisplayMode mode{};
  SDL_GetCurrentDisplayMode(std::max(display, 0), &mode);
  log_line("host_window: %s display=%d mode=%dx%d@%dHz\n", "open", display, mode.w, mode.h,
           mode.refresh_rate);

  diagnostic_ = DiagnosticTrace::from_environment();
  cadence_ = present_cadence_from_environment(SDL_GetPerformanceFrequency());
  if (cadence_) {
    compositor_ = std::make_unique<platform::CompositorClock>();
  }

  if (expanded_ || adaptive_) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  } else {
    SDL_RenderSetLogicalSize(renderer_, frame_w_, frame_h_);
  }
  if (!create_frame_texture(frame_w_, frame_h_, "host_window: SDL_CreateTexture failed: %s\n")) {
    shutdown();
    return false;
  }

  devices_.open();
  audio_.open();

  ScreenMode screen = ScreenMode::Raw;
  if (options.screen) {
    screen = parse_screen_mode(*options.screen).value_or(screen);
  }
  if (const auto env_screen = platform::get_environment("VELMORA_SCREEN")) {
    screen = parse_screen_mode(*env_screen).value_or(screen);
  }
  colour_table_ = ScreenColourTable::build(screen);
  if (colour_table_) {
    colour_scratch_.assign(static_cast<std::size_t>(frame_w_) * frame_h_ * 3, 0);
  }

  title_tick_ = SDL_GetTicks();
  g_active_window = this;
  return true;
}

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
  drop_sharp_target();
  texture_ = texture;
  set_texture_filter();
  return true;
}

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
  if (colour_table_) {
    colour_scratch_.assign(static_cast<std::size_t>(width) * height * 3, 0);
  }
  return true;
}

bool HostWindow::set_window_mode(int mode) {
  if (!created()) {
    return false;
  }
  mode = std::clamp(mode, 0, 2);
  const Uint32 flags =
      mode == 0 ? 0u : static_cast<Uint32>(mode == 1 ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_FULLSCREEN);
  if (SDL_SetWindowFullscreen(window_, flags) != 0) {
    return false;
  }
  if (mode == 0 && window_mode_ != 0) {
    // Without a window manager nothing gives the window its size back: it
    // would keep the screen's and the picture would follow that.
    SDL_SetWindowSize(window_, scale_ * frame_w_, scale_ * frame_h_);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  window_mode_ = mode;
  static const char* const names[] = {"windowed", "fullscreen-borderless", "fullscreen-exclusive"};
  log_line("host_window: display %s\n", names[mode]);
  return true;
}

bool HostWindow::step_window_scale(int delta) {
  if (!created() || window_mode_ != 0) {
    return false;
  }
  scale_ = std::clamp(scale_ + delta, 1, 8);
  SDL_SetWindowSize(window_, scale_ * frame_w_, scale_ * frame_h_);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  return true;
}

bool HostWindow::suspend_in_background() {
  log_line("host_window: background \xE2\x80\x94 emulation suspended\n");
  audio_.pause_audio(true);
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_APP_DIDENTERFOREGROUND) {
      // Queued audio would be stale; the bridge simply plays on.
      if (audio_.direct_queue()) {
        audio_.clear_audio();
      }
      audio_.pause_audio(false);
      log_line("host_window: %s\n", "foreground \xE2\x80\x94 emulation resumed");
      return true;
    }
    if (event.type == SDL_QUIT || event.type == SDL_APP_TERMINATING) {
      break;
    }
  }
  log_line("host_window: %s\n", "terminated while suspended");
  return false;
}

std::pair<int, int> HostWindow::drawable_size() const {
  static const std::optional<std::pair<int, int>> forced = []() -> std::optional<std::pair<int, int>> {
    const auto text = platform::get_environment("VELMORA_FORCE_DRAWABLE");
    int w = 0, h = 0;
    if (text && std::sscanf(text->c_str(), "%dx%d", &w, &h) == 2 && w >= 1 && h >= 1) {
      return std::pair{w, h};
    }
    return std::nullopt;
  }();
  if (forced) {
    return *forced;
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

bool HostWindow::presentation_due(std::uint64_t now) const {
  return !(period_ns_ != 0 && settings_attached_ && deadline_ns_ != 0 && deadline_ns_ > now);
}

// The image is taken in every call; before the presentation deadline it
// waits in the texture for the next present (`present_again`).
void HostWindow::present(const std::uint8_t* frame, std::int64_t sequence) {
  if (!created() || frame == nullptr) {
    return;
  }
  // A pause hands the same frame over again and again: before the next
  // deadline there is nothing to do with it.
  if (has_image_ && sequence != -1 && sequence == image_sequence_ && !presentation_due(now())) {
    return;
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
  if (presentation_due(now())) {
    draw_and_present(sequence, false);
  }
}

// Worth a present between guest frames: an image that came before its
// deadline, or a camera (or unit) still on its way or just arrived.
void HostWindow::present_again() {
  if (!created() || !has_image_ || period_ns_ == 0 || !settings_attached_) {
    return;
  }
  const std::uint64_t at = now();
  if (!presentation_due(at) ||
      !(image_waiting_ || (camera_active() && camera_.moving(static_cast<std::int64_t>(at))))) {
    return;
  }
  draw_and_present(image_sequence_, true);
}

bool HostWindow::camera_active() const {
  return period_ns_ != 0 && expanded_ && !adaptive_ && frame_w_ == kLayerCanvasWidth &&
         frame_h_ == kLayerCanvasHeight;
}

void HostWindow::submit_camera_frame(const CameraSubmission& frame) {
  if (!created() || camera_.repeats(frame)) {
    return;
  }
  CameraSubmission shown = frame;
  CameraUnit unit = frame.unit != nullptr ? *frame.unit : CameraUnit{};
  if (colour_table_ && frame.base != nullptr && frame.composed != nullptr) {
    constexpr std::size_t kPixels = std::size_t{kLayerCanvasWidth} * kLayerCanvasHeight;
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
  if (words == nullptr) {
    return nullptr;
  }
  out.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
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
  const std::uint64_t deadline_before = deadline_ns_;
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
  if (camera_active) {
    camera_.set_continuous_scroll(continuous_scroll_, static_cast<std::int64_t>(start_ns));
  }
  const bool camera_drew = camera_active && camera_.draw(renderer_, dst, static_cast<std::int64_t>(start_ns));
  if (!camera_drew && !expanded_ && !adaptive_) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  } else if (!camera_drew && layout_.w >= 1 && layout_.h >= 1) {
    if (!(sharp_ && layout_.integer_scale < 1 && copy_through_sharp_target(dst))) {
      SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
  }

  draw_overlay_layers();
  const std::uint64_t before = cadence_ ? SDL_GetPerformanceCounter() : 0;
  SDL_RenderPresent(renderer_);
  if (cadence_) {
    record_cadence(before, SDL_GetPerformanceCounter());
  }

  bool resync = false;
  if (period_ns_ != 0) {
    // Only called when due: the deadline is not after `now`.
    const std::uint64_t at = now();
    if (deadline_ns_ != 0 && at - deadline_ns_ <= period_ns_) {
      while (deadline_ns_ <= at) {
        deadline_ns_ += period_ns_;
      }
    } else {
      deadline_ns_ = at + period_ns_;
      resync = true;
      ++resyncs_;
    }
  }
  const std::uint64_t end_ns = now();
  if (diagnostic_) {
    record_diagnostic(sequence, again, camera_active, resync, deadline_before, start_ns, end_ns);
  }
  trace_.on_present(end_ns, static_cast<std::uint32_t>((end_ns - start_ns) / 1000), sequence,
                    camera_active ? camera_.trace() : PresentTraceCamera{});
  update_title(sequence);
}

void HostWindow::set_overlay_layer(OverlayLayer layer, std::function<void(SDL_Renderer*)> draw) {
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
  draw(OverlayLayer::BattleMenus);
  draw(OverlayLayer::Panels);
  draw(OverlayLayer::MenuCanvas);
}

void HostWindow::record_diagnostic(std::int64_t sequence, bool again, bool camera_active, bool resync,
                                   std::uint64_t deadline, std::uint64_t entry_ns, std::uint64_t exit_ns) {
  DiagnosticRow row;
  const auto entry = static_cast<std::int64_t>(entry_ns);
  row.sequence = static_cast<std::int64_t>(diagnostic_->total());
  row.source_sequence = row.guest_frame = row.base_source_frame = sequence;
  row.deadline_ns = static_cast<std::int64_t>(deadline);
  row.period_ns = static_cast<std::int64_t>(period_ns_);
  row.present_entry_ns = entry;
  row.present_exit_ns = static_cast<std::int64_t>(exit_ns);
  row.base_upload_entry_ns = row.source_completed_ns = row.source_received_ns = image_received_ns_;
  row.base_upload_exit_ns = row.base_uploaded_ns = row.preparation_end_ns = image_uploaded_ns_;
  row.source_age_ns = row.source_complete_age_ns = entry - image_received_ns_;
  row.base_upload_age_ns = entry - image_uploaded_ns_;
  if (deadline != 0 && period_ns_ != 0 && entry > static_cast<std::int64_t>(deadline)) {
    row.lateness_ns = entry - static_cast<std::int64_t>(deadline);
    row.missed_periods = static_cast<std::int32_t>(row.lateness_ns / static_cast<std::int64_t>(period_ns_));
  }
  row.resync_count = static_cast<std::int32_t>(resyncs_);
  row.origin = again ? 1 : 0;
  row.clock_action = resync ? 1 : 0;
  row.base_upload_error = image_upload_error_ ? 1 : 0;
  row.layout_width = layout_.w;
  row.layout_height = layout_.h;
  if (camera_active) {
    camera_.fill(row, entry, layout_.w, layout_.h);
  }
  SDL_RenderGetScale(renderer_, &row.renderer_scale_x, &row.renderer_scale_y);
  diagnostic_->record(row);
}

void HostWindow::record_cadence(std::uint64_t before, std::uint64_t after) {
  const auto mode = static_cast<std::uint8_t>(window_mode_of(SDL_GetWindowFlags(window_)));
  cadence_->record(before, after, compositor_ ? compositor_->query() : std::nullopt, mode);
}

void HostWindow::set_texture_filter() {
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, linear_ ? "linear" : "nearest");
  camera_.set_linear(linear_);
  if (texture_ != nullptr) {
    SDL_SetTextureScaleMode(texture_, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
}

void HostWindow::apply_settings(const PresentationSettings& settings) {
  settings_attached_ = true;
  const std::string hz = std::to_string(settings.presentation_hz);
  const std::uint64_t period = settings.camera_smoothing ? presentation_period_ns(hz.c_str()) : 0;
  const int target = period != 0 ? settings.presentation_hz : 0;
  if (target != 0) {
    platform::set_environment("TESSALY_PRESENT_HZ", hz.c_str());
  }
  if (period != period_ns_) {
    period_ns_ = period;
    deadline_ns_ = 0;
    camera_.reset();
    log_line("tessaly_presentation smoothing=%s target_hz=%d\n", target != 0 ? "ON" : "OFF", target);
  }
  if (settings.smooth != linear_) {
    linear_ = settings.smooth;
    if (linear_ && sharp_) {
      sharp_ = false;
      drop_sharp_target();
    }
    set_texture_filter();
  }
  if (settings.blend != blender_.enabled()) {
    blender_.set_enabled(settings.blend); // also forgets the previous frame
  }
  set_volume(settings.mute ? 0 : settings.volume);
  set_fps_in_title(settings.fps);
}

WindowPlacement HostWindow::placement() const {
  WindowPlacement p;
  if (window_ == nullptr) {
    return p;
  }
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  SDL_GetWindowSize(window_, &p.w, &p.h);
  const Uint32 flags = SDL_GetWindowFlags(window_);
  p.fullscreen_flags = flags & static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  p.maximised = (flags & SDL_WINDOW_MAXIMIZED) != 0;
  return p;
}

bool HostWindow::restore_placement(const WindowPlacement& p) {
  if (window_ == nullptr) {
    return false;
  }
  bool ok = SDL_SetWindowFullscreen(window_, 0) == 0;
  SDL_RestoreWindow(window_);
  SDL_SetWindowSize(window_, p.w, p.h);
  SDL_SetWindowPosition(window_, p.x, p.y);
  if (p.maximised) {
    SDL_MaximizeWindow(window_);
  }
  if (p.fullscreen_flags != 0) {
    ok = SDL_SetWindowFullscreen(window_, p.fullscreen_flags) == 0 && ok;
  }
  window_mode_ = window_mode_of(SDL_GetWindowFlags(window_));
  return ok;
}

DisplayChange HostWindow::apply_display_settings(bool borderless, int resolution, int scale) {
  DisplayChange result;
  if (!created()) {
    return result;
  }
  const Uint32 target = borderless ? static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP) : 0u;
  const Uint32 current = SDL_GetWindowFlags(window_) & static_cast<Uint32>(SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (current != target && SDL_SetWindowFullscreen(window_, target) != 0) {
    result.status = "DISPLAY CHANGE FAILED. PREVIOUS MODE RESTORED.";
    return result;
  }
  window_mode_ = borderless ? 1 : 0;
  if (borderless) {
    return {true, "BORDERLESS USES YOUR DESKTOP RESOLUTION."};
  }
  const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
  SDL_Rect bounds{};
  const bool have_bounds = SDL_GetDisplayUsableBounds(display, &bounds) == 0;
  int top = 0, left = 0, bottom = 0, right = 0;
  SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right);
  const int avail_w = std::max(bounds.w - left - right, 1);
  const int avail_h = std::max(bounds.h - top - bottom, 1);
  static constexpr int kSizes[5][2] = {{0, 0}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
  resolution = std::clamp(resolution, 0, 5);
  int w = 0, h = 0;
  if (resolution == 0) {
    scale = std::clamp(scale, 1, 8);
    w = scale * 240;
    h = scale * 160;
  } else if (resolution == 5) {
    if (!have_bounds) {
      result.status = "DESKTOP SIZE UNAVAILABLE. PREVIOUS MODE RESTORED.";
      return result;
    }
    w = avail_w;
    h = avail_h;
  } else {
    w = kSizes[resolution][0];
    h = kSizes[resolution][1];
  }
  if (have_bounds && (w > avail_w || h > avail_h)) {
    const double fit = std::min(static_cast<double>(avail_h) / h, static_cast<double>(avail_w) / w);
    w = std::max(static_cast<int>(w * fit), 1);
    h = std::max(static_cast<int>(h * fit), 1);
    result.status = "WINDOW FITTED TO AVAILABLE DESKTOP SPACE.";
  }
  SDL_RestoreWindow(window_);
  SDL_SetWindowSize(window_, w, h);
  SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  result.ok = true;
  return result;
}

// `source_frame` is for the camera presenter, which keeps its own copy.
bool HostWindow::set_expanded_view(bool on, int left, int top, std::int64_t /*source_frame*/) {
  if (!created()) {
    return false;
  }
  margins_ = on ? Margins{left, 80 - left, top, 20 - top} : Margins{};
  const bool was_on = frame_w_ == 320 && frame_h_ == 180;
  if (on == was_on) {
    return true;
  }
  if (!resize_frame(on ? 320 : 240, on ? 180 : 160)) {
    return false;
  }
  if (on) {
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
    SDL_RenderSetViewport(renderer_, nullptr);
  } else {
    SDL_RenderSetLogicalSize(renderer_, 240, 160);
  }
  return true;
}

bool HostWindow::copy_through_sharp_target(const SDL_Rect& dst) {
  const int factor = std::min(layout_.h / frame_h_, layout_.w / frame_w_);
  if (factor < 2) {
    return false;
  }
  const int tw = factor * frame_w_, th = factor * frame_h_;
  if (sharp_target_ == nullptr || sharp_w_ != tw || sharp_h_ != th) {
    drop_sharp_target();
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0 && info.max_texture_width > 0 &&
        (tw > info.max_texture_width || th > info.max_texture_height)) {
      if (!sharp_failed_) {
        log_line(
            "host_window: sharp scaler target %dx%d exceeds renderer limit %dx%d; using nearest fallback\n",
            tw, th, info.max_texture_width, info.max_texture_height);
        sharp_failed_ = true;
      }
      return false;
    }
    sharp_target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA8888, SDL_TEXTUREACCESS_TARGET, tw, th);
    if (sharp_target_ == nullptr) {
      if (!sharp_failed_) {
        log_line("host_window: sharp scaler target creation failed: %s; using nearest fallback\n",
                 SDL_GetError());
        sharp_failed_ = true;
      }
      return false;
    }
    sharp_failed_ = false;
    sharp_w_ = tw;
    sharp_h_ = th;
    SDL_SetTextureBlendMode(sharp_target_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(sharp_target_, SDL_ScaleModeLinear);
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  const bool drawn = SDL_SetRenderTarget(renderer_, sharp_target_) == 0 &&
                     SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0;
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetTextureScaleMode(texture_, linear_ ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return drawn && SDL_RenderCopy(renderer_, sharp_target_, nullptr, &dst) == 0;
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
}

void HostWindow::set_fps_in_title(bool on) {
  if (on == fps_in_title_) {
    return;
  }
  fps_in_title_ = on;
  title_guest_frames_ = 0;
  title_last_sequence_ = -1;
  title_tick_ = now();
  if (!on && window_ != nullptr) {
    SDL_SetWindowTitle(window_, base_title_.c_str());
  }
}

void HostWindow::set_title_speed(bool paused, int fast_forward_factor) {
  title_paused_ = paused;
  title_factor_ = fast_forward_factor;
}

// The read-out is the guest's speed: the guest frames the presented images
// advanced by (fast-forward presents every few frames, a pause repeats
// one). A jump (a loaded state) counts for nothing.
void HostWindow::update_title(std::int64_t sequence) {
  if (!fps_in_title_) {
    return;
  }
  if (title_last_sequence_ < 0) {
    title_guest_frames_ += sequence >= 0 ? 1 : 0; // the first image since the read-out started
  } else if (sequence > title_last_sequence_ && sequence - title_last_sequence_ <= 16) {
    title_guest_frames_ += static_cast<std::uint64_t>(sequence - title_last_sequence_);
  }
  title_last_sequence_ = sequence;
  const std::uint64_t at = now();
  const std::uint64_t elapsed_ns = at - title_tick_;
  if (elapsed_ns >= 500'000'000) {
    const std::string title =
        speed_title(base_title_, title_guest_frames_ * 1e9 / static_cast<double>(elapsed_ns), title_paused_,
                    title_factor_);
    SDL_SetWindowTitle(window_, title.c_str());
    title_guest_frames_ = 0;
    title_tick_ = at;
  }
}

int fitting_window_scale(int requested, int frame_w, int frame_h, int display_w, int display_h) {
  if (frame_w < 1 || frame_h < 1 || display_w < 1 || display_h < 1) {
    return requested;
  }
  return std::clamp(std::min(display_w / frame_w, display_h / frame_h), 1, std::max(requested, 1));
}

std::string speed_title(const std::string& base, double guest_fps, bool paused, int fast_forward_factor) {
  if (paused) {
    return base + " - paused";
  }
  char speed[64];
  std::snprintf(speed, sizeof speed, " - %.1f fps", guest_fps);
  std::string title = base + speed;
  if (fast_forward_factor > 1) {
    title += " x" + std::to_string(fast_forward_factor);
  }
  return title;
}

void HostWindow::drop_sharp_target() {
  if (sharp_target_ != nullptr) {
    SDL_DestroyTexture(sharp_target_);
    sharp_target_ = nullptr;
  }
  sharp_w_ = sharp_h_ = 0;
}

void HostWindow::shutdown() {
  if (g_active_window == this) {
    g_active_window = nullptr;
  }
  if (cadence_) {
    cadence_->write_csv();
    cadence_.reset();
  }
  if (diagnostic_) {
    diagnostic_->write();
    diagnostic_.reset();
  }
  compositor_.reset();
  audio_.close();
  devices_.close();
  drop_sharp_target();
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

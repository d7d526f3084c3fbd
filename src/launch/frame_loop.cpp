/*
 * Drives the emulated machine in slices with a budget of at most 512 steps and turns what it
 * produces into pictures, sound and saved states until a limit, a quit request or a stop signal
 * ends the run. run_frame_loop builds a FrameLoop and calls run; a completed frame goes through
 * handle_completed_frame, which may show it, drains its sound, makes one pass of host services and
 * paces the run. The same services also run between frames and while a pause, an open menu or a
 * rewind holds the game, so the player's requests are taken there. These passes share quit_,
 * paused_, fast_forward_ and last_handled_. The free functions at the end hold stateless
 * arithmetic for frame numbers, fast-forward, rewind and gyro.
 */
#include "launch/frame_loop.hpp"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "debug/guest_call_queue.hpp"
#include "game/game_layer.hpp"
#include "game/guest_addresses.hpp"
#include "game/intro_skip.hpp"
#include "game/pointer_frame.hpp"
#include "game/tessaly_view.hpp"
#include "host/window_pixels.hpp"
#include "launch/frame_dump.hpp"
#include "launch/frame_phase.hpp"
#include "launch/input_automation.hpp"
#include "launch/memory_trace.hpp"
#include "launch/screenshot_files.hpp"
#include "persist/remote_savestate_queue.hpp"
#include "persist/savestate_paths.hpp"
#include "persist/savestate_services.hpp"
#include "platform/stop_signals.hpp"
#include "runtime/clock.hpp"
#include "runtime/emulation_epoch.hpp"
#include "runtime/machine_step.hpp"
#include "support/utf8_path.hpp"
#include "ui/hd_panel_layers.hpp"
#include "ui/osd_messages.hpp"
#include "ui/pause_menu.hpp"
#include "ui/settings_file.hpp"

namespace velmora {
namespace {

// How long the game waits after a rewind step.
constexpr std::uint32_t kRewindSettleMs = 750;

// Host rotation in rad/s to the cartridge sensor's units.
constexpr float kGyroUnitsPerRadian = 256.0f;

// The steady clock never steps backwards when the system time is changed, so differences between
// two readings can be used as durations.
std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whole microseconds between two nanosecond readings, rounded down: 1,999 ns gives 1. The clamp
// makes a reversed pair 0 and keeps a very long span from wrapping in 32 bits.
std::uint32_t micros(std::int64_t from, std::int64_t to) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>((to - from) / 1000, 0, 0xFFFFFFFF));
}

// One object serves one run. Handling a frame can start from two places, between slices in run or
// inside machine_run through present_in_place, and both go through handle_new_frame so that they
// share last_handled_.
class FrameLoop {
public:
  // hooks comes by value, so its callables are moved into the members, while the pointers in it
  // are merely copied. The fast-forward factor is held to 2-10 here and again wherever the keys
  // change it.
  FrameLoop(Machine& machine, const LaunchOptions& options, HostDevices& host, const InputConfig& input,
            const FrameLoopSettings& settings, FrameLoopHooks hooks)
      : machine_(machine), options_(options), window_(host.window), audio_(host.audio), settings_(settings),
        host_input_(input, host.window, &host.input), poll_(std::move(hooks.poll_input)),
        sample_sink_(std::move(hooks.sample_sink)), savestates_(hooks.savestates),
        remote_savestates_(hooks.remote_savestates), guest_calls_(hooks.guest_calls),
        view_(hooks.expanded_view), game_layer_(hooks.game_layer), menu_(hooks.menu), panels_(hooks.panels),
        input_(hooks.input), intro_skip_(hooks.intro_skip), messages_(hooks.messages),
        player_settings_(hooks.settings), after_frame_(std::move(hooks.after_frame)),
        pacer_(0, hooks.pacer_clock ? std::move(*hooks.pacer_clock) : system_pacer_clock()),
        fast_forward_factor_(std::clamp(input.fast_forward_multiplier, 2, 10)),
        ticks_(hooks.ticks_ms ? std::move(hooks.ticks_ms) : std::function<std::uint32_t()>(SDL_GetTicks)) {
    // Without a poll hook the loop reads the real devices through its own host_input_. The lambda
    // holds this, as do the others below.
    if (!poll_) {
      poll_ = [this] { return host_input_.poll_input(); };
    }
    if (menu_ != nullptr) {
      // The open state is passed on after each event and not once per pass, so the event that
      // opens or closes the menu already counts for the next one delivered.
      host_input_.set_event_filter([this](const SDL_Event& event) {
        const bool taken = menu_->handle_event(event);
        host_input_.set_menu_open(menu_->open());
        return taken;
      });
      window_.set_overlay_layer(OverlayLayer::MenuCanvas, [this](SDL_Renderer* r) { menu_->draw(r); });
    }
    if (messages_ != nullptr) {
      window_.set_overlay_layer(OverlayLayer::Messages,
                                [this](SDL_Renderer* r) { messages_->draw(r, window_.layout(), ticks_()); });
    }
    // Waiting for the guest's next frame, the window presents at its own
    // rate when it has one.
    pacer_.set_idle_callback([this] { window_.present_again(); },
                             [this](std::int64_t) { return window_.presentation_period() != 0; });
    if (settings.frame_dump) {
      dumper_.emplace(*settings.frame_dump);
    }
    // A trace that cannot be opened is reported and dropped; the run goes on without it, and run
    // tests memory_trace_ before writing a row.
    if (const auto& trace = settings.memory_trace) {
      memory_trace_.emplace();
      if (!memory_trace_->open(*trace, machine.bus())) {
        std::fprintf(stderr, "[velmora:runtime] cannot write memory trace %s\n", trace->path.c_str());
        memory_trace_.reset();
      }
    }
    if (settings.frame_phase_path) {
      phases_.emplace(*settings.frame_phase_path, settings.frame_phase_extended);
    }
    window_.touch().layer().set_script_clock(true);
  }

  // The window belongs to the caller and outlives the loop, and its overlay callbacks hold this.
  // They are replaced by empty ones here, or a later present would call into a destroyed object.
  // The event filter and the pacer's callbacks sit in members and go with them.
  ~FrameLoop() {
    if (messages_ != nullptr) {
      window_.set_overlay_layer(OverlayLayer::Messages, {});
    }
    if (menu_ != nullptr) {
      window_.set_overlay_layer(OverlayLayer::MenuCanvas, {}); // the loop's menu goes with it
    }
  }
  // Copying is ruled out because the registered callbacks hold the address of this very object.
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  RunCounters run();
  // The per-frame block; false keeps guest execution going.
  bool present_in_place();

private:
  bool menu_open() const { return menu_ != nullptr && menu_->open(); }
  // The intro skip runs at the largest factor.
  int fast_forward_factor() const {
    // The player's own factor is left untouched, so it is back in force when the skip ends: 3
    // becomes 10 during the skip, then 3 again.
    return intro_skip_ != nullptr && intro_skip_->active() ? 10 : fast_forward_factor_;
  }
  std::optional<std::uint64_t> completed() const {
    const gba::GbaPpu& ppu = machine_.ppu();
    return completed_frame(ppu.frame_counter(), ppu.line(), ppu.frame_ready(),
                           settings_.completed_image_pacing);
  }
  void handle_completed_frame(std::uint64_t frame);
  // Handles the completed frame when it is not the last one handled.
  bool handle_new_frame();
  void play_sound(bool skipped);
  // Whether the frame belongs to a skipped fight (no picture, no sound),
  // with the prompt and the Space key's context for the fight.
  CombatFrame check_combat(std::uint64_t frame);
  void run_host_services();
  void update_intro_skip();
  // Mouse control and the edge camera of the game layer: the key state the
  // game gets this frame (`in.keyinput` unless the pointer presses its own).
  std::uint16_t step_pointer_control(const HostInputFrame& in, bool blocked);
  // The skip's decisions after the poll (whether it ran when the pass
  // began); true while it runs.
  bool steer_intro_skip(const HostInputFrame& in, bool paused_before, bool was_active);
  void carry_out_window_requests(const HostInputFrame& in);
  void enter_background(const HostInputFrame& in);
  // Flushes the battery save and writes the suspend state and its marker,
  // which then outlive the run.
  void write_suspend(bool terminating);
  void run_savestate_requests(const HostInputFrame& in);
  // After a load or a rewind replaced the machine.
  void after_state_change();
  void show(std::uint64_t frame);
  // The picture the machine composes now, at its own size (as the
  // final-frame dump writes it); and the window as the next present shows it.
  void take_screenshot();
  void take_window_screenshot();
  void report_screenshot(const ScreenshotResult& result);
  // Puts `text` on screen in place of any message there.
  void say(std::string text, double bar = -1);

  // The references and raw pointers among these members are borrowed: the caller owns the objects
  // and must keep them alive until the loop is destroyed. A null pointer switches the feature off,
  // so each use is guarded, either on the spot or by the caller of the method.
  Machine& machine_;
  const LaunchOptions& options_;
  HostWindow& window_;
  HostAudio& audio_;
  FrameLoopSettings settings_;
  HostInput host_input_;
  std::function<HostInputFrame()> poll_;
  SampleSink sample_sink_;
  SavestateServices* savestates_;
  RemoteSavestateQueue* remote_savestates_;
  GuestCallQueue* guest_calls_;
  TessalyView* view_;
  GameLayer* game_layer_;
  PauseMenu* menu_;
  HdPanelLayers* panels_;
  InputAutomation* input_;
  IntroSkipAssistant* intro_skip_;
  OsdMessages* messages_;
  const SettingsRecord* player_settings_;
  std::uint64_t edge_camera_frame_ = ~std::uint64_t{0}; // the frame the edge camera last moved in
  std::function<void(std::uint64_t, std::uint64_t&)> after_frame_;
  // Closing a window on a desktop (its button, Escape, EXIT GAME, a stop
  // signal) writes the suspend state: no background or terminate event comes.
  platform::StopSignals stop_signals_;
  // Set once the player or a stop signal asks to close, not when a step or frame limit ends the
  // run; run then writes the suspend state before it returns.
  bool closing_ = false;
  // True while a suspend state of this run should stay pending. It keeps run from writing a second
  // one at the end and from clearing the marker.
  bool suspend_written_ = false;
  FramePacer pacer_;
  std::optional<FrameDumper> dumper_;
  std::optional<MemoryTrace> memory_trace_;
  std::optional<FramePhaseProfiler> phases_;

  RunCounters counters_;
  bool quit_ = false;
  bool paused_ = false;
  // Frames the frame-advance key asked for while paused, run one at a time.
  int advance_pending_ = 0;
  bool fast_forward_ = false;
  bool fast_latched_ = false; // the toggle key's, beside the held Turbo key
  int fast_forward_factor_;
  std::function<std::uint32_t()> ticks_;
  // Rewind pulses less than 700 ms apart belong to one hold; the game
  // waits a moment after the last one so the player can take over.
  int rewind_pulses_ = 0;
  std::uint32_t last_rewind_ms_ = 0;
  std::uint32_t rewind_settle_until_ms_ = 0;
  bool rewind_settling() const {
    // The signed difference stays right when the 32-bit millisecond counter wraps: with the
    // deadline at 100 and the clock at 0xFFFFFFF0 it is -116, so the wait still holds. The pulse
    // count keeps the initial deadline of 0 from being tested before any rewind.
    return rewind_pulses_ > 0 && static_cast<std::int32_t>(ticks_() - rewind_settle_until_ms_) < 0;
  }
  // Signed, so that -1 can stand for no frame handled yet; no completed frame compares equal to
  // it.
  std::int64_t last_handled_ = -1;
  // The first remembers the last mute state, so the audio device is touched on a change and not on
  // each frame. The second carries the answer of check_combat to the next poll.
  bool combat_muted_ = false, combat_context_ = false;
  // End of the previous timed frame handling, where the next guest interval starts. It moves on
  // only while timing is active.
  std::int64_t guest_since_ns_ = now_ns();
  std::int64_t last_services_ns_ = 0;
  static constexpr std::size_t kMonoSamples = 8192;
  // Room for 8,192 stereo pairs; a mono output uses the first half.
  std::int16_t sound_[2 * kMonoSamples] = {};
};

// Up to 8,192 samples (or pairs, with a stereo output) a frame go to the
// audio output, except under fast-forward and in a skipped fight. (The
// output stage's master percentage is 100: unchanged.)
void FrameLoop::play_sound(bool skipped) {
  gba::GbaApu& apu = machine_.bus().apu;
  const int channels = audio_.channels();
  // Here n counts single 16-bit values, not pairs: 800 stereo pairs give 1,600. The sink and the
  // audio device both receive that count.
  const std::size_t n =
      channels == 2 ? 2 * apu.drain_stereo(sound_, std::size(sound_) / 2) : apu.drain(sound_, kMonoSamples);
  if (n == 0) {
    return;
  }
  // The sink comes before the mute test and so also receives the sound of fast-forwarded, paused
  // and skipped frames.
  if (sample_sink_) {
    sample_sink_(sound_, n, apu.sample_rate(), channels);
  }
  if (!fast_forward_ && !paused_ && !skipped) { // the device waits while paused, even for an advanced frame
    audio_.push_guest_audio(sound_, n, apu.sample_rate());
  }
}

void FrameLoop::show(std::uint64_t frame) {
  const auto sequence = static_cast<std::int64_t>(frame);
  // Two sources are possible: the expanded view's canvas, or the picture processor's own frame
  // when there is no view or it is switched off. The waiting loop in run calls this again and
  // again with an unchanged frame number.
  if (view_ != nullptr && view_->enabled()) {
    const CanvasPlacement at = view_->placement();
    window_.set_expanded_view(true, at.left, at.top, sequence);
    // With a presentation rate the view separates its frames into layers,
    // and the window glides the camera between them.
    const bool layering = window_.presentation_period() != 0;
    view_->set_layering(layering);
    if (layering) {
      CameraSubmission layers;
      layers.frame = frame;
      layers.source = presenter_source(reinterpret_cast<std::uintptr_t>(view_), g_emulation_epoch);
      layers.origin_x = at.origin_x;
      layers.origin_y = at.origin_y;
      layers.blocked = view_->blocked();
      layers.composed = view_->canvas().data();
      // Declared outside the block below because layers.unit may point at it; it has to exist
      // until submit_camera_frame has been called.
      CameraUnit unit;
      // A blocked view hands over its composed picture alone; base, mask and unit keep their
      // defaults, so there is nothing to move separately.
      if (layers.blocked == 0) {
        layers.base = view_->base().data();
        layers.hud_mask = view_->hud_mask().data();
        const UnitLayer& walking = view_->unit_layer();
        if (walking.present) {
          unit = {walking.identity,    walking.world_x,     walking.world_y,    walking.box_x,
                  walking.box_y,       walking.box_width,   walking.box_height, walking.behind.data(),
                  walking.unit.data(), walking.above.data()};
          layers.unit = &unit;
        }
      }
      window_.submit_camera_frame(layers);
    }
    if (panels_ != nullptr) {
      panels_->set_models(view_->panel_models());
    }
    window_.present(view_->canvas().data(), sequence);
    return;
  }
  if (panels_ != nullptr) {
    panels_->view_ended();
  }
  if (view_ != nullptr) {
    window_.set_expanded_view(false, 0, 0, sequence); // switched off in the menu
  }
  window_.present(machine_.ppu().presented_frame().data(), sequence);
}

void FrameLoop::handle_completed_frame(std::uint64_t frame) {
  // The clock is read only when a phase file or the game layer's profile wants the figures;
  // otherwise the time stamps stay 0 and are not used.
  const bool profiled = game_layer_ != nullptr && game_layer_->profile() != nullptr;
  const bool timed = phases_.has_value() || profiled;
  FramePhaseRecord phase;
  const std::int64_t start = timed ? now_ns() : 0;

  // An advanced frame uses up one request before anything else runs, so the loop in run waits
  // again once the count is back at 0.
  const bool stepping = paused_ && advance_pending_ > 0;
  if (stepping) {
    --advance_pending_; // then the game waits again
  }
  const CombatFrame combat = check_combat(frame);
  // A skipped fight outranks everything else. A single-stepped frame is shown even if fast-forward
  // would have left it out.
  const bool present =
      !combat.skipped && (stepping || presents_frame(frame, fast_forward_, fast_forward_factor()));
  // Starting from start makes the present time 0 for a frame that is not shown.
  std::int64_t presented_at = start;
  std::int64_t waited_before_present_ns = 0;
  if (present) {
    // Both pacing modes wait only for frames that are presented. That is what makes fast-forward
    // fast: at factor 4, one frame in four is shown and waited for, and the other three run
    // straight through. A skipped fight does not wait here at all.
    if (settings_.completed_image_pacing) {
      pacer_.wait(); // pre-present deadline
      waited_before_present_ns = timed ? now_ns() - start : 0;
    }
    show(frame);
    // The dump takes the same picture that show has just presented, with that picture's size. The
    // dumper's true, given when its count is reached, ends the run.
    if (dumper_ && view_ != nullptr && view_->enabled()) {
      quit_ |= dumper_->after_present(frame, view_->canvas().data(), kCanvasWidth, kCanvasHeight);
    } else if (dumper_) {
      const gba::GbaPpu& ppu = machine_.ppu();
      quit_ |=
          dumper_->after_present(frame, ppu.presented_frame().data(), ppu.frame_width(), ppu.frame_height());
    }
    presented_at = timed ? now_ns() : 0;
  }
  // Sound is drained for frames that were not shown too, so it does not depend on the fast-forward
  // factor.
  play_sound(combat.skipped);
  window_.touch().layer().play_frame(); // the debug server's timed touches
  const std::int64_t sounded_at = timed ? now_ns() : 0;
  run_host_services();
  const std::int64_t serviced_at = timed ? now_ns() : 0;
  last_handled_ = static_cast<std::int64_t>(frame);

  if (present) {
    ++counters_.frames_presented;
    // The limit counts presented frames, not emulated ones: 60 frames under a constant factor of 4
    // take about 240 guest frames.
    if (options_.frames_given && options_.frames >= 0 && counters_.frames_presented >= options_.frames) {
      quit_ = true;
    }
    if (!settings_.completed_image_pacing) {
      pacer_.wait(); // post-present deadline
    }
  }
  if (timed) {
    const std::int64_t end = now_ns();
    phase.frame = frame;
    // The spans follow one another without gaps: guest, present, audio, services, pacer. With
    // completed-image pacing the wait falls inside present_us, because start was read before it;
    // waited_before_present_ns carries that share separately. In the other mode the wait is in
    // pacer_us.
    phase.guest_us = micros(guest_since_ns_, start);
    phase.present_us = micros(start, presented_at);
    phase.audio_us = micros(presented_at, sounded_at);
    phase.pump_us = micros(sounded_at, serviced_at);
    phase.pacer_us = micros(serviced_at, end);
    phase.phase_start_ns = static_cast<std::uint64_t>(start);
    phase.phase_end_ns = static_cast<std::uint64_t>(end);
    phase.guest_interval_valid = 1;
    phase.guest_interval_ns = static_cast<std::uint64_t>(start - guest_since_ns_);
    phase.guest_exclusive_ns = phase.guest_interval_ns;
    phase.pacer_service_ns = static_cast<std::uint64_t>(end - serviced_at);
    const gba::GbaPpu::ScanlineTiming& lines = machine_.ppu().last_frame_scanlines();
    phase.scanline_ns = lines.ns;
    phase.scanline_calls = lines.calls;
    phase.scanline_frame_id = lines.frame_id;
    phase.scanline_snapshot_seq = lines.seq;
    if (phases_) {
      phases_->record(phase);
    }
    if (profiled) {
      ProfileHostTimings host;
      host.presented = present ? 1 : 0;
      host.fast_forward = fast_forward_ ? 1 : 0;
      host.work_devices_us = phase.guest_us;
      host.present_us = phase.present_us;
      host.audio_push_us = phase.audio_us;
      host.input_us = phase.pump_us;
      host.pacer_us = phase.pacer_us;
      host.completed_image_clock = settings_.completed_image_pacing ? 1 : 0;
      host.wait_before_present_us = static_cast<std::uint64_t>(waited_before_present_ns / 1000);
      game_layer_->set_host_timings(host);
    }
    // Taken from end, so the cost of storing these records counts towards the next guest interval.
    guest_since_ns_ = end;
  }
}

CombatFrame FrameLoop::check_combat(std::uint64_t frame) {
  // Without a game layer there are no fights to recognise, and the empty result lets picture and
  // sound through.
  if (game_layer_ == nullptr) {
    return {};
  }
  const CombatFrame combat =
      game_layer_->combat_frame({frame, g_emulation_epoch, machine_.ppu().line(),
                                 g_runtime_clock.vblank_starts, screen_visible(machine_.bus().io.page())});
  combat_context_ = combat.fight && game_layer_->combat().switches().skip_button;
  // The device is cleared and paused on a change only; clearing it on each frame of a skipped
  // fight would be repeated work.
  if (combat.skipped != combat_muted_) {
    combat_muted_ = combat.skipped;
    if (combat.skipped) {
      audio_.clear_audio(); // what was buffered of the fight goes unheard
    }
    // Includes paused_ so that a fight skip ending during a pause does not start the sound again.
    audio_.pause_audio(combat.skipped || paused_);
  }
  if (panels_ != nullptr) {
    panels_->set_skip_prompt(combat.skippable);
  }
  return combat;
}

void FrameLoop::run_host_services() {
  // Noted at the start of each pass, including those made from a completed frame; run measures its
  // throttle from here.
  last_services_ns_ = now_ns();
  if (savestates_ != nullptr) {
    // The step count is handed over before the rewind capture. after_state_change later takes the
    // count back from the same service.
    savestates_->note_steps(counters_.steps);
    savestates_->capture_rewind();
  }
  const bool paused_before = paused_;
  // Read before the update, so that a change made by the update itself also counts as a change
  // when steer_intro_skip compares.
  const bool skipped_before = intro_skip_ != nullptr && intro_skip_->active();
  // The offer has to be current before the poll, since the poll decides what a key press means.
  if (intro_skip_ != nullptr) {
    update_intro_skip();
    host_input_.set_skip_offer(intro_skip_->offer());
  }
  host_input_.set_combat_skip_context(combat_context_);
  // Only the edge camera pans at the edges; without it a pinned pointer
  // would walk the game's cursor instead (the menu dims the row then).
  host_input_.set_outside_scroll(player_settings_ != nullptr && player_settings_->mouse &&
                                 player_settings_->edge_camera && player_settings_->outside_scroll);
  // Not const: the assist's requests and a stop signal are merged into it below, and the later
  // steps do not need to know where a request came from.
  HostInputFrame in = poll_();
  if (in.skip_combat && game_layer_ != nullptr) {
    game_layer_->combat().request_skip();
  }
  if (menu_ != nullptr) {
    menu_->tick(SDL_GetTicks());
  }
  gba::GbaBus& bus = machine_.bus();
  if (remote_savestates_ != nullptr && savestates_ != nullptr) {
    remote_savestates_->run_pending(*savestates_, [this] { after_state_change(); });
  }
  if (guest_calls_ != nullptr) {
    guest_calls_->serve();
  }
  // A slot asked for by the assist replaces the player's for this pass, with 0 meaning none.
  // Rewind requests are simply combined.
  bool assist_fast = false;
  if (input_ != nullptr && input_->assist) {
    const AssistActions assist = input_->assist->run_pass();
    assist_fast = input_->assist->fast_latched();
    in.save_slot = assist.save_slot != 0 ? assist.save_slot : in.save_slot;
    in.load_slot = assist.load_slot != 0 ? assist.load_slot : in.load_slot;
    in.rewind_pulse = in.rewind_pulse || assist.rewind;
  }

  // Has to come before the fast-forward decision and the choice of keys, as both depend on whether
  // the skip is running.
  const bool skipping = steer_intro_skip(in, paused_before, skipped_before);
  const bool was_fast = fast_forward_;
  if (in.turbo_toggle) {
    fast_latched_ = !fast_latched_;
  }
  const int was_factor = fast_forward_factor_;
  if (in.turbo_faster || in.turbo_slower) {
    // Both keys in one pass cancel out. At the ends the value stays put: faster at 10 leaves 10,
    // and no message about a changed speed appears.
    fast_forward_factor_ =
        std::clamp(fast_forward_factor_ + (in.turbo_faster ? 1 : 0) - (in.turbo_slower ? 1 : 0), 2, 10);
  }
  // Any one source is enough. Releasing the held key therefore does not end fast-forward while the
  // latch, the assist or the intro skip still asks for it.
  fast_forward_ = in.turbo_held || fast_latched_ || assist_fast || skipping;
  if (fast_forward_ && (!was_fast || fast_forward_factor_ != was_factor)) {
    say("FAST-FORWARD X" + std::to_string(fast_forward_factor_));
  } else if (!fast_forward_ && fast_forward_factor_ != was_factor) {
    say("FAST-FORWARD SPEED X" + std::to_string(fast_forward_factor_));
  } else if (was_fast && !fast_forward_ && messages_ != nullptr &&
             messages_->visible_text(ticks_()).starts_with("FAST-FORWARD")) {
    // The text is checked first so that another message, such as a saved slot, is not wiped out.
    messages_->clear();
  }
  if (was_fast && !fast_forward_) {
    pacer_.reset_deadline(); // back to real time without a burst
  }
  const bool replaying = input_ != nullptr && input_->replayer;
  // The pointer must not press keys while something else writes them, while the game stands still,
  // or in a pass that is about to quit, pause or replace the machine.
  const bool pointer_blocked = skipping || replaying || menu_open() || paused_before || paused_ ||
                               rewind_settling() || in.quit_requested || in.pause_toggle ||
                               in.save_slot != 0 || in.load_slot != 0 || in.rewind_pulse;
  const std::uint16_t keys = step_pointer_control(in, pointer_blocked);
  // One writer per pass: the skip's keys go first, then a replay, which is left alone, then the
  // player's keys with the pointer's.
  if (skipping) {
    bus.io.set_host_keys(intro_skip_->keys(machine_.ppu().frame_counter()));
  } else if (!replaying) {
    bus.io.set_host_keys(keys); // a replay alone writes the keys
  }
  // Recorded after the keys are set, so the log holds what the game will read, including keys from
  // the pointer or the intro skip.
  if (input_ != nullptr && input_->recorder) {
    input_->recorder->record(machine_.ppu().frame_counter(), bus.io.keyinput());
  }
  bus.gyro.set_gyro_value(gyro_value_from_rate(in.gyro_z, settings_.gyro_sensitivity));

  if (in.background_requested || in.terminating) {
    enter_background(in);
  }
  if (savestates_ != nullptr) {
    run_savestate_requests(in);
  }
  if (in.solar_brighter || in.solar_dimmer || in.solar_live) {
    machine_.solar_light().apply(in.solar_brighter, in.solar_dimmer, in.solar_live);
  }
  carry_out_window_requests(in);
  if (in.screenshot) {
    take_screenshot();
  }
  if (in.window_screenshot) {
    take_window_screenshot();
  }
  window_.set_title_speed(paused_, fast_forward_ ? fast_forward_factor() : 1);
  // A signal is turned into a quit request before the two lines below, so it closes the run just
  // as the window's button does. The number is returned in the counters.
  if (const int signal = stop_signals_.received(); signal != 0) {
    counters_.stop_signal = signal;
    in.quit_requested = true;
  }
  // Left out while terminating, because enter_background has already tried to write the state.
  // Both flags stay set once raised, so a later pass cannot undo a quit.
  closing_ = closing_ || (in.quit_requested && !in.terminating);
  quit_ |= in.quit_requested;
}

std::uint16_t FrameLoop::step_pointer_control(const HostInputFrame& in, bool blocked) {
  if (game_layer_ == nullptr || player_settings_ == nullptr) {
    return in.keyinput;
  }
  const SettingsRecord& s = *player_settings_;
  PointerControl& pointer = game_layer_->pointer();
  EdgeCamera& camera = game_layer_->edge_camera();
  const bool edge_camera_on = s.mouse && s.edge_camera;
  pointer.set_enabled(s.mouse);
  pointer.set_edge_camera_on(edge_camera_on);
  // Pointer positions come in the window's frame pixels; the game's
  // picture starts at the expanded view's margins.
  const bool expanded = view_ != nullptr && view_->enabled() && window_.expanded();
  // Zero margins turn the subtractions below into no-ops when the plain picture is shown.
  const HostWindow::Margins margins = expanded ? window_.margins() : HostWindow::Margins{};
  pointer.set_view(expanded, margins.left, margins.top);
  // The camera the picture shows, while it glides behind the game's.
  const auto lag = expanded ? window_.camera_lag() : std::nullopt;
  if (lag && (lag->first != 0 || lag->second != 0)) {
    const GuestMemory live{machine_.bus().iwram(), machine_.bus().ewram(), nullptr, 0};
    const std::uint32_t player = read_guest(live, guest::kPlayer, 1);
    // Each player's camera lies 8 bytes after the previous one, so player 1 is read at kCameraX +
    // 8. A player number above 1 passes false below, and the position is not offered as valid.
    // With the camera at 100 and a lag of 4 the displayed position is 96.
    const auto camera_x = static_cast<std::int32_t>(read_guest(live, guest::kCameraX + 8 * player, 4));
    const auto camera_y = static_cast<std::int32_t>(read_guest(live, guest::kCameraY + 8 * player, 4));
    pointer.set_displayed_camera(player <= 1, camera_x - lag->first, camera_y - lag->second);
  } else {
    pointer.set_displayed_camera(false);
  }
  camera.set_view(expanded, margins.left, margins.top);
  camera.set_edge_speed(s.edge_speed);
  const std::uint64_t frame = machine_.ppu().frame_counter();
  PointerFrame pass;
  pass.frame = frame;
  pass.keys = in.keyinput;
  // With the mouse switched off the pass still runs, but blocked; the returned keys and the
  // camera's state still come from the same path.
  pass.blocked = blocked || !s.mouse;
  pass.edge_camera_on = edge_camera_on;
  // The host services run more often than once a frame (every 512 guest
  // steps too); the edge camera moves once a frame.
  pass.new_frame = frame != edge_camera_frame_;
  PointerEvents events;
  events.clicked = in.click_button != 0;
  // From window frame to game picture: with a left margin of 60, a click at 300 becomes 240, and
  // one at 20 becomes -40, a point in the margin.
  events.click_x = in.click_x - margins.left;
  events.click_y = in.click_y - margins.top;
  events.button = in.click_button;
  events.clicks = in.clicks;
  events.moved = in.mouse_moved;
  // The outside marker is a special value, not a coordinate. Subtracting a margin would turn it
  // into an ordinary position.
  const bool outside = in.mouse_x == kPointerOutside;
  events.x = outside ? kPointerOutside : in.mouse_x - margins.left;
  events.y = outside ? kPointerOutside : in.mouse_y - margins.top;
  pass.events = &events;
  const std::uint16_t keys = step_pointer_frame(pointer, camera, pass);
  // While the edge camera is off, the stored number matches no frame, so the first pass after
  // switching it on counts as a new frame.
  edge_camera_frame_ = edge_camera_on ? frame : ~std::uint64_t{0};
  window_.set_continuous_scroll(camera.panning_possible());
  return keys;
}

// The game's scene and the one it goes to next, read from IWRAM.
void FrameLoop::update_intro_skip() {
  const std::uint8_t* iwram = machine_.bus().iwram();
  const auto word = [iwram](std::uint32_t address) {
    // The mask maps an IWRAM address to its offset in the 32 KiB block: 0x03001234 becomes 0x1234.
    // The bytes are joined in little-endian order, and the address has to be word-aligned so that
    // all four lie inside the block.
    const std::uint8_t* p = iwram + (address & 0x7FFF);
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  };
  intro_skip_->update(word(guest::kScene), word(guest::kNextScene), machine_.ppu().frame_counter(),
                      g_emulation_epoch);
}

bool FrameLoop::steer_intro_skip(const HostInputFrame& in, bool paused_before, bool was_active) {
  if (intro_skip_ == nullptr) {
    return false;
  }
  // Updated again because the poll, a remote load or a guest call may have changed the scene since
  // the start of the pass.
  update_intro_skip();
  const std::uint64_t frame = machine_.ppu().frame_counter();
  const bool replaying = input_ != nullptr && input_->replayer;
  // Cancelling wins over accepting in the same pass. Each of these conditions gives the game or
  // its keys to something else.
  if (menu_open() || paused_before || in.pause_toggle || replaying || in.quit_requested ||
      in.load_slot != 0 || in.rewind_pulse) {
    intro_skip_->cancel();
  } else if (in.skip_intro) {
    intro_skip_->accept(frame);
  }
  const bool active = intro_skip_->active();
  // Both at the start and at the end, buffered sound belongs to the other speed, and the old
  // deadline would cause a wait or a burst.
  if (active != was_active) {
    audio_.clear_audio();
    pacer_.reset_deadline();
    std::fprintf(stderr, "tessaly_intro_skip=%s frame=%llu scene=%u\n", active ? "ON" : "OFF",
                 static_cast<unsigned long long>(frame), intro_skip_->scene());
  }
  return active;
}

void FrameLoop::write_suspend(bool terminating) {
  // The battery save is flushed first, since the suspend service is told whether that worked.
  // Without the service the flush still takes place and its result is reported.
  const bool saved = machine_.battery().flush();
  if (savestates_ != nullptr) {
    // A failed attempt does not erase an earlier success.
    suspend_written_ = savestates_->suspend(terminating, saved) || suspend_written_;
  } else {
    std::fprintf(stderr, "[velmora:runtime] %s: save=%s suspend_state=%s%s%s\n",
                 terminating ? "terminating" : "entering background", saved ? "flushed" : "FAILED", "FAILED ",
                 "suspend states are not available in this build", "");
  }
}

void FrameLoop::enter_background(const HostInputFrame& in) {
  write_suspend(in.terminating);
  if (in.terminating) {
    // suspend_written_ keeps its value here, so run leaves the marker in place for the next start.
    return;
  }
  if (suspend_in_background(audio_, &window_.touch())) {
    if (savestates_ != nullptr) {
      savestates_->clear_suspend_marker();
    }
    suspend_written_ = false; // back in the foreground: the state is stale
    pacer_.reset_deadline();
  } else {
    quit_ = true; // ended while in the background: the state stays pending
  }
}

void FrameLoop::run_savestate_requests(const HostInputFrame& in) {
  std::string error;
  const std::string slot = "SLOT " + std::to_string(in.save_slot != 0 ? in.save_slot : in.load_slot);
  // Called on each pass, also with slot 0 for no request. A false result without error text
  // therefore shows no message.
  if (savestates_->save_slot(in.save_slot, &error)) {
    say(slot + " SAVED");
  } else if (!error.empty()) {
    say(slot + " NOT SAVED");
  }
  // An error left over from the save would otherwise be reported as a failed load.
  error.clear();
  if (savestates_->load_slot(in.load_slot, &error)) {
    after_state_change();
    // Built from load_slot and not from slot, which names the save slot when both were asked for
    // in one pass.
    say("SLOT " + std::to_string(in.load_slot) + " LOADED");
  } else if (!error.empty()) {
    std::error_code ec;
    // The overload with an error code does not throw. The check separates a slot that was never
    // written from a file that exists but could not be loaded.
    const bool missing = !std::filesystem::exists(slot_path(savestates_->rom_path(), in.load_slot), ec);
    say("SLOT " + std::to_string(in.load_slot) +
        (missing ? " IS EMPTY" : " LOAD FAILED: NOT A USABLE STATE"));
  }
  if (in.rewind_pulse) {
    const std::uint32_t now = ticks_();
    // Pulses at 0, 500 and 1,000 ms form one hold, and the third steps back 2 seconds. A gap of
    // 700 ms or more starts again at 1. The unsigned difference also holds across a wrap of the
    // clock.
    rewind_pulses_ = rewind_pulses_ > 0 && now - last_rewind_ms_ < 700 ? rewind_pulses_ + 1 : 1;
    last_rewind_ms_ = now;
    const std::uint32_t seconds = rewind_step_seconds(rewind_pulses_);
    if (savestates_->rewind(seconds)) {
      after_state_change();
      // The 750 ms wait is longer than the 700 ms gap allowed within a hold, so the game does not
      // resume between two successful pulses of one hold.
      rewind_settle_until_ms_ = now + kRewindSettleMs;
      const RewindHistory& history = savestates_->rewind_history();
      say(seconds > 1 ? "REWINDING X" + std::to_string(seconds) : std::string("REWINDING"),
          history.capacity() != 0
              ? static_cast<double>(history.size()) / static_cast<double>(history.capacity())
              : 0);
    }
  }
}

void FrameLoop::say(std::string text, double bar) {
  // Without a message display the text is dropped, so callers need no check of their own.
  if (messages_ != nullptr) {
    messages_->show(std::move(text), ticks_(), bar);
  }
}

void FrameLoop::after_state_change() {
  if (game_layer_ != nullptr) {
    // Their camera and command belonged to the replaced machine, whatever
    // its frame number.
    game_layer_->edge_camera().reset();
    game_layer_->pointer().cancel();
  }
  // The total continues from the restored state, so a step limit is measured against that count
  // from now on.
  counters_.steps = savestates_->steps();
  const auto frame = static_cast<std::int64_t>(savestates_->guest_frame());
  last_handled_ = settings_.completed_image_pacing ? -1 : frame - 1;
  pacer_.reset_deadline();
}

void FrameLoop::carry_out_window_requests(const HostInputFrame& in) {
  if (in.fullscreen_toggle) {
    // The key switches between windowed (0) and the configured fullscreen mode. If the
    // configuration itself says windowed, mode 1 is used so that the key still has an effect.
    const int target = settings_.fullscreen_mode != 0 ? settings_.fullscreen_mode : 1;
    window_.set_window_mode(window_.window_mode() != 0 ? 0 : target);
    pacer_.reset_deadline();
  }
  if (in.window_bigger) {
    window_.step_window_scale(1);
  }
  if (in.window_smaller) {
    window_.step_window_scale(-1);
  }
  if (in.volume_up) {
    audio_.set_volume(audio_.volume() + 10);
  }
  if (in.volume_down) {
    audio_.set_volume(audio_.volume() - 10);
  }
  // The volume is read back after the change, so the message shows what the audio output took over
  // and not the sum asked for.
  if (in.volume_up || in.volume_down) {
    say("VOLUME " + std::to_string(audio_.volume()));
  }
  if (in.display_perf_toggle) {
    window_.set_fps_in_title(!window_.fps_in_title());
  }
  // Each press adds one frame. It is tested before the pause key, so an advance arriving together
  // with an unpause is discarded.
  if (in.frame_advance && paused_) {
    ++advance_pending_;
  }
  if (in.pause_toggle) {
    advance_pending_ = 0;
    paused_ = !paused_;
    if (paused_) {
      say("PAUSED");
    } else if (messages_ != nullptr && messages_->visible_text(ticks_()) == "PAUSED") {
      messages_->clear();
    }
    audio_.pause_audio(paused_);
    if (!paused_) {
      pacer_.reset_deadline(); // no catching up on the paused time
    }
  }
}

void FrameLoop::take_screenshot() {
  // Composed as the final-frame dump composes it, so the two files agree.
  FinalImage image;
  if (view_ != nullptr && view_->enabled()) {
    image = {view_->canvas().data(), kCanvasWidth, kCanvasHeight};
  }
  std::uint32_t w = 0, h = 0;
  const std::vector<std::uint8_t> rgb = compose_current_picture(machine_, image, w, h);
  report_screenshot(write_screenshot(screenshot_directory(options_.save_path, options_.rom_path),
                                     screenshot_stem(options_.short_name, options_.rom_path),
                                     std::time(nullptr), rgb.data(), w, h));
}

void FrameLoop::take_window_screenshot() {
  // The callback runs during a later present, when the renderer holds the finished window picture.
  // The file's time is therefore the moment of capture and not that of the key press.
  window_.capture_next_present([this](SDL_Renderer* renderer) {
    WindowPixels pixels;
    std::string error;
    if (!read_window_pixels(renderer, pixels, error)) {
      std::fprintf(stderr, "screenshot not written: cannot read the window: %s\n", error.c_str());
      return;
    }
    report_screenshot(write_screenshot(
        screenshot_directory(options_.save_path, options_.rom_path),
        screenshot_stem(options_.short_name, options_.rom_path), std::time(nullptr), pixels.rgb.data(),
        static_cast<std::uint32_t>(pixels.width), static_cast<std::uint32_t>(pixels.height)));
  });
}

void FrameLoop::report_screenshot(const ScreenshotResult& result) {
  if (result.written) {
    std::printf("screenshot_saved path=\"%s\"\n", result.path.c_str());
    // Flushed at once so that a program reading the output through a pipe sees the line while the
    // game is still running.
    std::fflush(stdout);
    say("SCREENSHOT SAVED: " + path_to_utf8(path_from_utf8(result.path).filename()));
  } else {
    say("SCREENSHOT NOT SAVED");
    std::fprintf(stderr, "screenshot not written: %s: %s\n", result.path.c_str(), result.error.c_str());
  }
}

bool FrameLoop::handle_new_frame() {
  const auto frame = completed();
  // The same completed frame is seen after many slices, and possibly in the vertical-blank
  // callback before that. Only a number different from the last one is handled.
  if (!frame || static_cast<std::int64_t>(*frame) == last_handled_) {
    return false;
  }
  handle_completed_frame(*frame);
  return true;
}

bool FrameLoop::present_in_place() {
  // Reached from inside machine_run, at the vertical blank. The frame is then already marked when
  // run checks after the slice, so it is not presented twice.
  handle_new_frame();
  return quit_;
}

RunCounters FrameLoop::run() {
  // The clock is global and may not start at 0, so the run's frames are counted as a difference
  // from here.
  const std::uint64_t start_vblanks = g_runtime_clock.vblank_starts;
  const bool steps_limited = options_.steps_given;
  // A negative limit becomes 0 and, when a limit was given, ends the run before the first step.
  const auto step_limit = static_cast<std::uint64_t>(std::max(options_.steps, 0));
  std::uint32_t since_handled = 0;
  // Automated keys are set before the first slice, so the very first guest steps already see them.
  if (input_ != nullptr) {
    input_->drive_keys(machine_.bus().io, machine_.ppu().frame_counter());
  }
  std::uint64_t traced_frame = machine_.ppu().frame_counter();
  std::uint64_t frames_seen = 0;
  while (!(steps_limited && counters_.steps >= step_limit)) {
    bool waited = false;
    // The guest stands still here, but the services go on, because the request that ends the wait
    // comes through them. The last picture is shown repeatedly so that the menu and messages on
    // top of it stay up to date.
    while (((paused_ && advance_pending_ == 0) || menu_open() || rewind_settling()) && !quit_) {
      waited = true;
      run_host_services();
      const auto frame = completed();
      show(settings_.completed_image_pacing && frame
               ? *frame
               : static_cast<std::uint64_t>(std::max<std::int64_t>(last_handled_, 0)));
      // A short sleep keeps up with a window that has its own presentation rate; otherwise 10 ms
      // keeps the idle loop below about 100 passes a second.
      SDL_Delay(window_.presentation_period() != 0 ? 1 : 10);
    }
    if (waited) {
      pacer_.reset_deadline(); // no catching up on the time the game waited
    }
    if (quit_) {
      break;
    }
    // Steps up to the next host-services pass; a new frame ends the run early.
    std::uint64_t budget = 512 - since_handled;
    // The last slice is cut to fit: with a limit of 1,000 and 900 steps done, the budget is 100
    // and not 512.
    if (steps_limited) {
      budget = std::min<std::uint64_t>(budget, step_limit - counters_.steps);
    }
    const std::uint64_t steps = machine_run(budget);
    if (input_ != nullptr) {
      input_->drive_keys(machine_.bus().io, machine_.ppu().frame_counter());
    }
    since_handled += static_cast<std::uint32_t>(steps);
    counters_.steps += steps; // before the passes: a load replaces the count
    if (const std::uint64_t frames = g_runtime_clock.vblank_starts - start_vblanks;
        after_frame_ && frames != frames_seen) {
      frames_seen = frames;
      after_frame_(frames, counters_.steps);
    }

    if (since_handled >= 512) {
      // With throttling, a pass is left out if the previous one began less than 8 ms ago. The step
      // count below is reset either way, so the next attempt comes after another 512 steps.
      if (!settings_.throttle_host_services || now_ns() - last_services_ns_ >= 8'000'000) {
        run_host_services();
      }
      // A guest frame that takes longer than the presentation period still
      // shows the camera's glide at the window's rate.
      window_.present_again();
      since_handled = 0;
    }
    // Handling a frame includes a services pass, so the 512 steps to the next one are counted
    // anew.
    if (handle_new_frame()) {
      since_handled = 0;
    }
    if (memory_trace_ && machine_.ppu().frame_counter() != traced_frame) {
      traced_frame = machine_.ppu().frame_counter();
      memory_trace_->write_frame(machine_.bus());
    }
    machine_.battery().flush_if_due(g_runtime_clock.vblank_starts);
  }
  counters_.guest_frames = g_runtime_clock.vblank_starts - start_vblanks;
  // Comes before the marker is cleared, because a successful write sets suspend_written_ and so
  // protects the marker. If writing fails, the marker is removed like after a run that reached its
  // limit.
  if (closing_ && savestates_ != nullptr && !suspend_written_) {
    write_suspend(true);
  }
  if (savestates_ != nullptr && !suspend_written_) {
    savestates_->clear_suspend_marker(); // a run that ended by itself leaves nothing pending
  }
  if (remote_savestates_ != nullptr) {
    remote_savestates_->close();
  }
  if (phases_) {
    phases_->write();
  }
  return counters_;
}

} // namespace

FrameLoopSettings frame_loop_settings(const StartupEnvironment& env) {
  // Only the settings taken from the environment are filled in; the others, such as
  // completed_image_pacing, keep their defaults.
  FrameLoopSettings settings;
  settings.present_in_place = env.present_in_place;
  settings.frame_dump = env.frame_dump;
  settings.memory_trace = env.memory_trace;
  settings.frame_phase_path = env.frame_phase;
  settings.frame_phase_extended = env.phase_prof;
  return settings;
}

std::optional<std::uint64_t> completed_frame(std::uint64_t frame_counter, std::uint32_t line,
                                             bool image_valid, bool completed_image_pacing) {
  // Without completed-image pacing the counter itself is the frame number, so a new frame is seen
  // as soon as it changes.
  if (!completed_image_pacing) {
    return frame_counter;
  }
  if (!image_valid) {
    return std::nullopt;
  }
  if (line >= 160) {
    return frame_counter;
  }
  return frame_counter == 0 ? std::nullopt : std::optional<std::uint64_t>(frame_counter - 1);
}

bool presents_frame(std::uint64_t frame, bool fast_forward, int factor) {
  // At factor 4, frames 0, 4 and 8 are shown. The clamp also keeps a factor of 0 from dividing by
  // zero.
  return !fast_forward || frame % static_cast<std::uint64_t>(std::clamp(factor, 2, 10)) == 0;
}

std::uint32_t rewind_step_seconds(int pulse_of_hold) {
  // The longer the hold, the larger the step: pulses 1 and 2 go back 1 second, 3 and 4 go back 2,
  // and from the fifth on it is 4.
  return pulse_of_hold >= 5 ? 4 : (pulse_of_hold >= 3 ? 2 : 1);
}

std::int32_t gyro_value_from_rate(float rad_per_s, float sensitivity) {
  const float value = rad_per_s * sensitivity * kGyroUnitsPerRadian;
  // A value that is not a number would pass through the clamp, and converting it to an integer is
  // undefined, so it becomes 0. Infinity gives 0 too and not the limit.
  if (!std::isfinite(value)) {
    return 0;
  }
  // At a sensitivity of 1, a turn of 1 rad/s gives 256, and the limit of 1,536 is reached at 6
  // rad/s.
  return static_cast<std::int32_t>(std::clamp(value, -1536.0f, 1536.0f));
}

RunCounters run_frame_loop(Machine& machine, const LaunchOptions& options, HostDevices& host,
                           const InputConfig& input, const FrameLoopSettings& settings,
                           FrameLoopHooks hooks) {
  FrameLoop loop(machine, options, host, input, settings, std::move(hooks));
  if (settings.present_in_place) {
    std::fputs("[velmora:runtime] present-in-place ON (frame-boundary resume misses eliminated structurally; "
               "VELMORA_PRESENT_IN_PLACE=0 to disable)\n",
               stderr);
    // The callback refers to the local loop, so it must not stay registered after this function
    // returns.
    set_vblank_present([&loop] { return loop.present_in_place(); });
  }
  RunCounters counters = loop.run();
  // Removed while the loop still exists; its destructor runs after the return value has been
  // prepared.
  set_vblank_present(nullptr);
  return counters;
}

} // namespace velmora

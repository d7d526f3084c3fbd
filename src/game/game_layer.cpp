#include "game/game_layer.hpp"

#include "armv4t/cpu_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/idle_elision.hpp"

namespace velmora {

namespace {

GameLayer* g_layer = nullptr;

bool in_thumb_system() {
  const std::uint32_t cpsr = armv4t::g_cpu.cpsr;
  return (cpsr & armv4t::CPSR_T_BIT) != 0 && (cpsr & armv4t::CPSR_MODE_MASK) == armv4t::kModeSystem;
}

} // namespace

GameLayer::GameLayer(const GuestMemory& live, gba::GbaPpu& ppu, std::unique_ptr<GameStateProfile> profile,
                     const ViewSwitches& view)
    : live_(live), ppu_(ppu), view_(live, view), edge_camera_(live), pointer_(live, &edge_camera_),
      profile_(std::move(profile)) {
  g_layer = this;
  ppu_.set_observer(&view_);
  runtime_watch_code_site(kGuestDrawActor, kSiteStepIn);
  runtime_set_step_in_hook(&GameLayer::step_in);
  if (profile_) {
    last_steps_ = g_runtime_clock.steps;
    last_idle_cycles_ = idle_stats().cycles;
    previous_on_vblank_ = g_runtime_callbacks.on_vblank;
    g_runtime_callbacks.on_vblank = [this] {
      if (previous_on_vblank_) {
        previous_on_vblank_();
      }
      end_profile_frame();
    };
    if (profile_->pc_samples()) {
      runtime_set_instruction_observer(&GameLayer::observe_instruction);
    }
  }
}

GameLayer::~GameLayer() {
  if (profile_) {
    runtime_set_instruction_observer(nullptr);
    g_runtime_callbacks.on_vblank = previous_on_vblank_;
  }
  runtime_set_step_in_hook(nullptr);
  runtime_unwatch_code_site(kGuestDrawActor, kSiteStepIn);
  ppu_.set_observer(nullptr);
  g_layer = nullptr;
}

bool GameLayer::step_in(std::uint32_t pc) {
  if (g_layer != nullptr && pc == kGuestDrawActor && in_thumb_system()) {
    g_layer->on_draw_call();
  }
  return false; // the guest runs the instruction itself
}

void GameLayer::observe_instruction() {
  if (g_layer != nullptr && g_layer->profile_) {
    g_layer->profile_->on_instruction(armv4t::g_cpu.R[15]);
  }
}

void GameLayer::end_profile_frame() {
  ProfileMachineCounters m;
  m.frame = ppu_.frame_counter();
  m.cycles = g_runtime_clock.cycles_elapsed;
  m.irq_entries = armv4t::g_irq_counters.entries;
  m.instructions = g_runtime_clock.steps - last_steps_;
  const std::uint64_t idle = idle_stats().cycles;
  m.idle_cycles = idle - last_idle_cycles_;
  last_steps_ = g_runtime_clock.steps;
  last_idle_cycles_ = idle;
  m.pc = armv4t::g_cpu.R[15];
  m.cpsr = armv4t::g_cpu.cpsr;
  m.ppu_frame = ppu_.frame_counter();
  m.vblank = g_runtime_clock.vblank_starts;
  profile_->end_frame(m, sample_game_state(live_), host_timings_);
  host_timings_ = ProfileHostTimings{};
}

void GameLayer::finish() {
  if (view_.enabled()) {
    view_.print_exit_line();
  }
  if (profile_) {
    profile_->write();
  }
}

void GameLayer::on_draw_call() {
  if (view_.enabled() && read_guest(live_, guest::kScene, 4) == guest::kSceneBattlefield) {
    view_.count_draw_call(armv4t::g_cpu.R[0]);
  }
}

} // namespace velmora

#include "game/game_layer.hpp"

#include <cstdio>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_sites.hpp"
#include "runtime/idle_elision.hpp"

namespace velmora {

namespace {

GameLayer* g_layer = nullptr;

// The watched address holds Thumb code, so a match in another state or processor mode is not taken
// as a draw call.
bool in_thumb_system() {
  const std::uint32_t cpsr = armv4t::g_cpu.cpsr;
  return (cpsr & armv4t::CPSR_T_BIT) != 0 && (cpsr & armv4t::CPSR_MODE_MASK) == armv4t::kModeSystem;
}

} // namespace

GameLayer::GameLayer(const GuestMemory& live, gba::GbaPpu& ppu, std::unique_ptr<GameStateProfile> profile,
                     const ViewSwitches& view, std::uint32_t decoder_digest)
    : live_(live), ppu_(ppu), view_(live, view), edge_camera_(live), pointer_(live, &edge_camera_),
      fast_paths_(decoder_digest), profile_(std::move(profile)) {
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
  set_combat_switches({false, false, false, false});
  watch_fast_combat(false);
  ppu_.set_observer(nullptr);
  g_layer = nullptr;
}

bool GameLayer::step_in(std::uint32_t pc) {
  if (g_layer == nullptr) {
    return false;
  }
  if (g_layer->fast_paths_.offer(pc)) {
    return true; // a native run took the routine's place
  }
  if (pc == kGuestDrawActor && in_thumb_system()) {
    g_layer->on_draw_call();
  }
  // Combat: each site checks its own conditions.
  if (pc == kGuestCombatCel || pc == kGuestCombatPause23 || pc == kGuestCombatPause24) {
    g_layer->combat_.at_fast_combat_site(g_layer->live_, pc);
  } else if (pc == kGuestCombatMiss) {
    g_layer->combat_.at_miss_site(g_layer->live_);
  } else if (pc == kGuestCombatantEnter || pc == kGuestCombatantLeave) {
    g_layer->combat_.at_slot_site(g_layer->live_, pc);
  }
  return false; // the guest runs the instruction itself
}

void GameLayer::observe_instruction() {
  if (g_layer != nullptr && g_layer->profile_) {
    g_layer->profile_->on_instruction(armv4t::g_cpu.R[15]);
  }
}

// Builds one row. The step and idle counters run on without reset, so the row takes differences:
// steps going from 1000 to 1250 give 250 instructions.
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
  // Cleared so that timings the host does not renew are not repeated in the next row.
  host_timings_ = ProfileHostTimings{};
}

void GameLayer::set_combat_switches(const CombatSwitches& switches) {
  combat_.set_switches(switches);
  const bool now = switches.damage_numbers;
  if (now == damage_sites_watched_) {
    return;
  }
  damage_sites_watched_ = now;
  for (const std::uint32_t site : {kGuestCombatMiss, kGuestCombatantEnter, kGuestCombatantLeave}) {
    now ? runtime_watch_code_site(site, kSiteStepIn) : runtime_unwatch_code_site(site, kSiteStepIn);
  }
}

// The shortcut sites are watched only while fast combat may act.
void GameLayer::watch_fast_combat(bool on) {
  if (on == fast_combat_watched_) {
    return;
  }
  fast_combat_watched_ = on;
  for (const std::uint32_t site : {kGuestCombatCel, kGuestCombatPause23, kGuestCombatPause24}) {
    on ? runtime_watch_code_site(site, kSiteStepIn) : runtime_unwatch_code_site(site, kSiteStepIn);
  }
}

CombatFrame GameLayer::combat_frame(const CombatFrameInputs& in) {
  const CombatFrame frame = combat_.update(live_, in);
  watch_fast_combat(combat_.fast_active());
  std::vector<DamageNumber> numbers;
  for (const DamageDisplay& d : combat_.tracker().display()) {
    numbers.push_back({d.screen_x, d.screen_y, d.value, d.age, d.miss});
  }
  view_.set_damage_numbers(std::move(numbers));
  return frame;
}

void GameLayer::finish() {
  fast_paths_.print_ai_exit_line(stderr);
  if (combat_.used()) {
    combat_.print_exit_lines(stderr);
  }
  fast_paths_.print_graphics_and_path_exit_lines(stderr);
  if (view_.enabled()) {
    view_.print_exit_line();
  }
  view_.print_marker_lines();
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

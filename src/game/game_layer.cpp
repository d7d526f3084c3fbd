#include "game/game_layer.hpp"

#include "armv4t/cpu_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/gba_ppu.hpp"
#include "runtime/code_sites.hpp"

namespace velmora {

namespace {

GameLayer* g_layer = nullptr;

bool in_thumb_system() {
  const std::uint32_t cpsr = armv4t::g_cpu.cpsr;
  return (cpsr & armv4t::CPSR_T_BIT) != 0 && (cpsr & armv4t::CPSR_MODE_MASK) == armv4t::kModeSystem;
}

} // namespace

GameLayer::GameLayer(const GuestMemory& live, gba::GbaPpu& ppu) : live_(live), ppu_(ppu), view_(live) {
  g_layer = this;
  ppu_.set_observer(&view_);
  runtime_watch_code_site(kGuestDrawActor, kSiteStepIn);
  runtime_set_step_in_hook(&GameLayer::step_in);
}

GameLayer::~GameLayer() {
  runtime_set_step_in_hook(nullptr);
  runtime_clear_code_sites();
  ppu_.set_observer(nullptr);
  g_layer = nullptr;
}

bool GameLayer::step_in(std::uint32_t pc) {
  if (g_layer != nullptr && pc == kGuestDrawActor && in_thumb_system()) {
    g_layer->on_draw_call();
  }
  return false; // the guest runs the instruction itself
}

void GameLayer::on_draw_call() {
  if (view_.enabled() && read_guest(live_, guest::kScene, 4) == guest::kSceneBattlefield) {
    view_.count_draw_call(armv4t::g_cpu.R[0]);
  }
}

} // namespace velmora

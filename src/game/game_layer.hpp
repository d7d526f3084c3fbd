#pragma once
// The game layer of one run: the expanded view registered with the
// picture unit, and the guest code addresses where the layer steps in
// between guest instructions. One at a time: the runtime's step-in hook is
// a plain function.

#include <cstdint>
#include <functional>
#include <memory>

#include "game/combat_skip.hpp"
#include "game/edge_camera.hpp"
#include "game/game_state_profile.hpp"
#include "game/guest_memory.hpp"
#include "game/hd_portraits.hpp"
#include "game/native_fast_paths.hpp"
#include "game/pointer_control.hpp"
#include "game/portrait_index.hpp"
#include "game/tessaly_view.hpp"
#include "game/ui_font.hpp"

namespace gba {
class GbaPpu;
}

namespace velmora {

// The guest code addresses the layer recognises.
inline constexpr std::uint32_t kGuestDrawActor = 0x08002240; // Thumb: R0 is an actor being drawn

class GameLayer {
public:
  // `profile` (optional) records a row at every VBlank. `decoder_digest`
  // names the tile decoder routine the native fast path stands in for.
  GameLayer(const GuestMemory& live, gba::GbaPpu& ppu, std::unique_ptr<GameStateProfile> profile = nullptr,
            const ViewSwitches& view = {}, std::uint32_t decoder_digest = kSupportedTileDecoderDigest);
  ~GameLayer();
  GameLayer(const GameLayer&) = delete;
  GameLayer& operator=(const GameLayer&) = delete;

  // The expanded_view setting.
  void set_expanded_view(bool on) { view_.set_enabled(on); }
  // The settings hd_unit_panel, hd_command_panel and hd_battle_menus.
  void set_panel_switches(const PanelSwitches& switches) { view_.set_panel_switches(switches); }
  TessalyView& view() { return view_; }
  // Mouse control and the edge camera, driven by the frame loop.
  EdgeCamera& edge_camera() { return edge_camera_; }
  PointerControl& pointer() { return pointer_; }
  // The native fast paths (the settings fast_path, native_graphics, native_ai).
  NativeFastPaths& fast_paths() { return fast_paths_; }
  GameStateProfile* profile() { return profile_.get(); }
  // The font every menu and panel is drawn with, chosen at start-up.
  void set_ui_font(UiFont font) { ui_font_ = std::move(font); }
  const UiFont& ui_font() const { return ui_font_; }
  // The game's portraits, decoded at start-up, and the player's HD artwork.
  void set_portraits(PortraitIndex index, HdPortraitLibrary library) {
    portrait_index_ = std::move(index);
    hd_portraits_ = std::move(library);
  }
  const PortraitIndex& portrait_index() const { return portrait_index_; }
  HdPortraitLibrary& hd_portraits() { return hd_portraits_; }
  // The host's timings of the frame it handled last, for the next profile
  // row (rows are stored at VBlank, before the host handles that frame).
  void set_host_timings(const ProfileHostTimings& timings) { host_timings_ = timings; }

  // Combat skip: the settings (the sites of the damage numbers are watched
  // while those are on), and once per handled host frame whether the frame
  // belongs to a skipped fight; the view gets the frame's damage numbers.
  void set_combat_switches(const CombatSwitches& switches);
  CombatFrame combat_frame(const CombatFrameInputs& in);
  CombatSkip& combat() { return combat_; }

  // End of run: the fast paths' lines, the expanded view's line when it
  // was on, the combat skip's lines when a host loop ran it, the profile
  // file.
  void finish();

private:
  static bool step_in(std::uint32_t pc);
  static void observe_instruction();
  void on_draw_call();
  void watch_fast_combat(bool on);
  void end_profile_frame();

  GuestMemory live_;
  gba::GbaPpu& ppu_;
  TessalyView view_;
  EdgeCamera edge_camera_;
  PointerControl pointer_;
  CombatSkip combat_;
  bool fast_combat_watched_ = false, damage_sites_watched_ = false;
  NativeFastPaths fast_paths_;
  std::unique_ptr<GameStateProfile> profile_;
  ProfileHostTimings host_timings_;
  UiFont ui_font_;
  PortraitIndex portrait_index_;
  HdPortraitLibrary hd_portraits_;
  std::function<void()> previous_on_vblank_;
  std::uint64_t last_steps_ = 0, last_idle_cycles_ = 0;
};

} // namespace velmora

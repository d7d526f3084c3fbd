#pragma once
// The per-frame game-state sample the diagnostics and the enhancements
// share, and the questions the pointer control and edge camera ask: may
// the local player act now, is the battlefield being handed back.

#include <cstdint>

#include "game/guest_memory.hpp"

namespace velmora {

enum GameStateValid : std::uint32_t {
  kValidScene = 0x01,       // 1 <= scene <= 25
  kValidSteady = 0x02,      // scene 5, settled, selection <= 3
  kValidBattlefield = 0x04, // the battlefield fields were read
  kValidCamera = 0x08,      // both camera coordinates within -8192..8192
  kValidCursor = 0x10,      // the cursor actor was accepted
  kValidSelected = 0x20,    // the selected actor was accepted
  kValidAi = 0x40,          // the AI record was accepted
};

struct GameStateSample {
  std::uint32_t valid = 0;
  std::uint32_t scene = 0;
  std::uint32_t scene_arg = 0;
  std::uint32_t selection = 0;
  std::uint32_t substate = 0;
  std::uint32_t next_scene = 0;
  std::int32_t player = -1;
  std::int32_t side_raw = -1;
  std::int32_t turn_mode_raw = -1;
  std::int32_t setup_phase_raw = -1;
  std::int32_t ai_active = -1;
  std::int32_t ai_enabled = -1;
  std::int32_t control_gate = -1; // 2 AI moving, 0 set-up or other side, 1 the local player
  std::int32_t action = -1;
  std::int32_t camera_x = 0;
  std::int32_t camera_y = 0;
  std::int32_t cursor_x_fp = 0;
  std::int32_t cursor_y_fp = 0;
  std::uint32_t cursor_address = 0;
  std::uint32_t selected_address = 0;
};

// Reads live memory; without IWRAM or EWRAM the defaults.
GameStateSample sample_game_state(const GuestMemory& memory);

bool player_may_act(const GuestMemory& memory);
bool is_turn_handback(const GuestMemory& memory);
// The cursor actor of the player whose turn it is; 0 without a player.
std::uint32_t cursor_actor_address(const GuestMemory& memory);

} // namespace velmora

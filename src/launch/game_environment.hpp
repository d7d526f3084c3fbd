#pragma once
// The game layer's switches from the environment: the expanded view, the
// game-state profile, the UI font search and the player's starting
// settings.

#include "game/game_state_profile.hpp"
#include "game/hd_portraits.hpp"
#include "game/tessaly_view.hpp"
#include "game/ui_font.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

struct GameEnvironment {
  ViewSwitches view;               // TESSALY_UNIT_MOTION, TESSALY_EFFECT_TRACE_PATH
  GameStateProfileRequest profile; // VELMORA_TESSALY_PROFILE, VELMORA_TESSALY_PC_SAMPLES
  UiFontSwitches font;             // TESSALY_FONT, WINDIR
  SettingsSwitches settings;       // TESSALY_PRESENT_HZ, TESSALY_DITHER_OAM_CACHE
  PortraitSwitches portraits;      // TESSALY_ORIGINAL_PORTRAITS, TESSALY_ASSET_DIR
};

GameEnvironment read_game_environment();

} // namespace velmora

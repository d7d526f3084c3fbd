#pragma once
// Handing the game layer its portraits at start-up: the index built from
// the decoded signatures, and the player's HD artwork searched beside the
// program and the working folder (or in TESSALY_ASSET_DIR alone).

#include <string>
#include <vector>

#include "game/game_layer.hpp"
#include "game/hd_portraits.hpp"
#include "game/portrait_signature.hpp"

namespace velmora {

void give_portraits(GameLayer& layer, std::vector<PortraitSignature> signatures,
                    const std::string& program_path, const PortraitSwitches& switches);

} // namespace velmora

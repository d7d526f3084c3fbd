#pragma once
// Where the supported game keeps the variables the game layer reads. Every
// address belongs to that one ROM.

#include <cstdint>

namespace velmora::guest {

inline constexpr std::uint32_t kScene = 0x03004840;
inline constexpr std::uint32_t kSceneArg = 0x03004844;
inline constexpr std::uint32_t kSelection = 0x03004848;
inline constexpr std::uint32_t kSubstate = 0x03004850;
inline constexpr std::uint32_t kUnderlyingScene = 0x03004860;
inline constexpr std::uint32_t kNextScene = 0x03004880;
inline constexpr std::uint32_t kSceneDataAddress = 0x03004898;
inline constexpr std::uint32_t kActorListHead = 0x03002E40;
inline constexpr std::uint32_t kPlayer = 0x03003536;
inline constexpr std::uint32_t kSideRaw = 0x03003533;
inline constexpr std::uint32_t kTurnModeRaw = 0x03003534;
inline constexpr std::uint32_t kPlayerSides = 0x0300352E;    // + player
inline constexpr std::uint32_t kCameraX = 0x03001BB0;        // + 8 * player
inline constexpr std::uint32_t kCameraY = 0x03001BB4;        // + 8 * player
inline constexpr std::uint32_t kCursorAddress = 0x03003A90;  // + 16 * player
inline constexpr std::uint32_t kCommanderIndex = 0x03003A9C; // + 16 * player
inline constexpr std::uint32_t kPanelSide = 0x03003531;
inline constexpr std::uint32_t kAiRecordAddress = 0x03007434;

// The battlefield blocks of the scene-data record, one per player.
inline constexpr std::uint32_t kCommanderActorOffset = 160; // + 220 * player
inline constexpr std::uint32_t kSetupPhaseOffset = 375;     // + 220 * player
inline constexpr std::uint32_t kPlayerBlockStride = 220;

// The AI record.
inline constexpr std::uint32_t kAiActiveOffset = 1396;
inline constexpr std::uint32_t kAiEnabledOffset = 1398;
inline constexpr std::uint32_t kAiSideOffset = 1401;

// Actor records (320 bytes in EWRAM).
inline constexpr std::uint32_t kActorNext = 0;
inline constexpr std::uint32_t kActorKind = 8;
inline constexpr std::uint32_t kActorCharacter = 10;
inline constexpr std::uint32_t kActorFlags = 12;
inline constexpr std::uint32_t kActorX = 24; // 16.16 world pixels
inline constexpr std::uint32_t kActorY = 28;
inline constexpr std::uint32_t kActorAction = 77;
inline constexpr std::uint32_t kActorSelected = 96;

// The highest address each record may start at: the whole record stays
// inside EWRAM.
inline constexpr std::uint32_t kActorHighest = 0x0203FEC0;
inline constexpr std::uint32_t kProbeSceneDataHighest = 0x0203FD00;
inline constexpr std::uint32_t kCommanderSceneDataHighest = 0x0203FB00;
inline constexpr std::uint32_t kMenuSceneDataHighest = 0x0203FC00;
inline constexpr std::uint32_t kProbeAiHighest = 0x0203FA80;
inline constexpr std::uint32_t kMayActAiHighest = 0x0203FA00;

// Scene codes the layer tells apart.
inline constexpr std::uint32_t kSceneBattlefield = 1;
inline constexpr std::uint32_t kSceneMenu = 2;
inline constexpr std::uint32_t kSceneSteady = 5;
inline constexpr std::uint32_t kSceneCombat = 8;

// The action code that hands the battlefield back to the local player.
inline constexpr std::uint32_t kActionHandback = 30;

} // namespace velmora::guest

// The game-state probes on fixture memory laid out like the supported
// game's: live and snapshot reads at region edges, the pointer bounds, the
// sample's fields and valid bits, the control gate and whether the local
// player may act.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"

namespace velmora {
namespace {

// Lays out the console's two RAM regions and a small ROM in vectors and checks what the live
// probes and the snapshot make of them. battlefield() clears both RAM vectors and writes one valid
// turn; a test then changes single fields with put() and samples again through memory(), which
// hands out raw pointers into the same vectors. Live probes therefore see later writes, while a
// GuestSnapshot keeps the bytes it had at refresh(). Case tables that alter the battlefield
// rebuild it for each row, since a leftover change could decide the next one.
class GuestFixture : public ::testing::Test {
protected:
  // Writes the lowest byte first, into a region chosen by address alone. A ROM address falls into
  // the IWRAM branch, where region.at() throws, as it does for a write past a region's end.
  void put(std::uint32_t address, std::uint32_t value, int bytes = 4) {
    std::vector<std::uint8_t>& region = address >= kGuestIwramBase ? iwram_ : ewram_;
    const std::uint32_t base = address >= kGuestIwramBase ? kGuestIwramBase : kGuestEwramBase;
    for (int i = 0; i < bytes; ++i) {
      region.at(address - base + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  GuestMemory memory() {
    return {iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())};
  }

  // A battlefield turn of player 0 with a cursor, a selected unit and an
  // AI record that is idle.
  void battlefield() {
    std::fill(iwram_.begin(), iwram_.end(), 0);
    std::fill(ewram_.begin(), ewram_.end(), 0);
    put(guest::kScene, 1);
    put(guest::kNextScene, 1);
    put(guest::kPlayer, 0, 1);
    put(guest::kSceneDataAddress, kSceneData);
    put(kSceneData + guest::kSetupPhaseOffset, 5, 1);
    put(guest::kCameraX, 96);
    put(guest::kCameraY, static_cast<std::uint32_t>(-32));
    put(guest::kCursorAddress, kCursor);
    // The cursor counts only when its flags byte, masked with 0x7E, is 0x18.
    put(kCursor + guest::kActorFlags, 0x18, 1);
    put(kCursor + guest::kActorX, 0x00500000);
    put(kCursor + guest::kActorY, 0x00280000);
    put(kCursor + guest::kActorAction, 30, 1);
    put(kCursor + guest::kActorSelected, kUnit);
    put(kUnit + guest::kActorFlags, 0x10);
    put(guest::kAiRecordAddress, kAi);
  }

  static constexpr std::uint32_t kSceneData = 0x02001000;
  static constexpr std::uint32_t kCursor = 0x02002000;
  static constexpr std::uint32_t kUnit = 0x02002140;
  static constexpr std::uint32_t kAi = 0x02003000;
  std::vector<std::uint8_t> iwram_ = std::vector<std::uint8_t>(0x8000);
  std::vector<std::uint8_t> ewram_ = std::vector<std::uint8_t>(0x40000);
  // Filled with 0xA5 so that a ROM read that works differs from the zero of a refused live read.
  std::vector<std::uint8_t> rom_ = std::vector<std::uint8_t>(0x100, 0xA5);
};

TEST_F(GuestFixture, LiveReadsGiveZeroWhereSnapshotReadsRefuse) {
  put(0x03007FFC, 0x11223344);
  put(0x0203FFFF, 0x77, 1);
  GuestSnapshot snapshot;
  snapshot.refresh(memory());
  struct Case {
    std::uint32_t address, count, live;
    bool snapshot_ok;
  };
  // A read must lie within one region as a whole. Four bytes at 0x03007FFE would end two bytes
  // past IWRAM, so the live read gives 0 and not the two bytes that exist, while a two-byte read
  // there gives 0x1122. 0xFFFFFFFE plus 4 wraps round to 2, which a check of the end address alone
  // would let through.
  const Case cases[] = {
      {0x03007FFC, 4, 0x11223344, true}, {0x03007FFE, 4, 0, false}, {0x03007FFE, 2, 0x1122, true},
      {0x0203FFFF, 1, 0x77, true},       {0x0203FFFF, 2, 0, false}, {0x02FFFFFF, 1, 0, false},
      {0x01FFFFFF, 4, 0, false},         {0x080000FC, 4, 0, true},  {0x080000FE, 4, 0, false},
      {0xFFFFFFFE, 4, 0, false},         {0x03008000, 1, 0, false}, {0x02000000, 4, 0, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_guest(memory(), c.address, c.count), c.live) << std::hex << c.address;
    if (c.snapshot_ok) {
      EXPECT_NO_THROW(snapshot.read(c.address, c.count)) << std::hex << c.address;
    } else {
      EXPECT_THROW(snapshot.read(c.address, c.count), ViewUnsupported) << std::hex << c.address;
    }
  }
  // The loop only shows that the snapshot accepts this ROM address; here it must also return the
  // ROM's bytes, where the live read gave 0.
  EXPECT_EQ(snapshot.read(0x080000FC, 4), 0xA5A5A5A5u);
  // The copy stays as it was when taken.
  put(0x03007FFC, 0);
  EXPECT_EQ(snapshot.read(0x03007FFC, 4), 0x11223344u);
}

TEST_F(GuestFixture, SamplesABattlefieldTurn) {
  battlefield();
  const GameStateSample s = sample_game_state(memory());
  // The whole mask is compared, 0x7D, so bit 0x02 has to be clear as well.
  EXPECT_EQ(s.valid, 0x01u | 0x04 | 0x08 | 0x10 | 0x20 | 0x40);
  EXPECT_EQ(s.player, 0);
  EXPECT_EQ(s.camera_x, 96);
  EXPECT_EQ(s.camera_y, -32);
  EXPECT_EQ(s.cursor_x_fp, 0x00500000);
  EXPECT_EQ(s.cursor_address, kCursor);
  EXPECT_EQ(s.selected_address, kUnit);
  EXPECT_EQ(s.setup_phase_raw, 5);
  EXPECT_EQ(s.action, 30);
  // The gate is open because the AI is idle, the set-up phase is 5 and cursor action 30 marks the
  // handback.
  EXPECT_EQ(s.control_gate, 1);
  EXPECT_TRUE(is_turn_handback(memory()));
  EXPECT_EQ(cursor_actor_address(memory()), kCursor);
}

TEST_F(GuestFixture, FollowsOnlyPointersWhoseRecordFits) {
  struct Case {
    const char* what;
    std::uint32_t address, value;
    std::uint32_t bit; // the valid bit that depends on it
    bool kept;
  };
  // The highest address leaves just the record's length before EWRAM ends at 0x02040000: 0x300
  // bytes for the scene data, 0x140 for the cursor, 0x580 for the AI record. The highest cursor is
  // dropped here only for its zero flags; after the loop it gets flags and is kept.
  const Case cases[] = {
      {"scene data at its highest", guest::kSceneDataAddress, 0x0203FD00, kValidBattlefield, true},
      {"scene data past it", guest::kSceneDataAddress, 0x0203FD04, kValidBattlefield, false},
      {"scene data unaligned", guest::kSceneDataAddress, 0x02001002, kValidBattlefield, false},
      {"scene data in IWRAM", guest::kSceneDataAddress, 0x03001000, kValidBattlefield, false},
      {"cursor at its highest", guest::kCursorAddress, 0x0203FEC0, kValidCursor,
       false}, // flags byte is 0 there
      {"cursor past it", guest::kCursorAddress, 0x0203FEC4, kValidCursor, false},
      {"AI at its highest", guest::kAiRecordAddress, 0x0203FA80, kValidAi, true},
      {"AI past it", guest::kAiRecordAddress, 0x0203FA84, kValidAi, false},
      {"player 2", guest::kPlayer, 2, kValidBattlefield, false},
  };
  for (const Case& c : cases) {
    battlefield();
    put(c.address, c.value, c.address == guest::kPlayer ? 1 : 4);
    const GameStateSample s = sample_game_state(memory());
    EXPECT_EQ((s.valid & c.bit) != 0, c.kept) << c.what;
    // Without the battlefield bit the sample must hold its no-value marks and nothing read through
    // the refused pointer.
    if (!(s.valid & kValidBattlefield)) {
      EXPECT_EQ(s.player, -1) << c.what;
      EXPECT_EQ(s.camera_x, 0) << c.what;
      EXPECT_EQ(s.setup_phase_raw, -1) << c.what;
      EXPECT_EQ(s.control_gate, -1) << c.what;
    }
  }
  battlefield();
  // The mask ignores bits 0 and 7, so 0x99 still counts as a cursor.
  put(0x0203FEC0 + guest::kActorFlags, 0x99, 1); // (0x99 & 0x7E) == 0x18
  put(guest::kCursorAddress, 0x0203FEC0);
  EXPECT_TRUE(sample_game_state(memory()).valid & kValidCursor);
  put(kUnit + guest::kActorFlags, 0xEF);
  EXPECT_FALSE(sample_game_state(memory()).valid & kValidSelected);
}

TEST_F(GuestFixture, ControlGateFollowsTheAiTheSetUpAndTheTurnCodes) {
  struct Case {
    int ai_active, ai_enabled, ai_side, player_side, setup, action, mode, side;
    int gate;
  };
  // The AI rules come first and give 2, then set-up phase 3 gives 0, then action 30 gives 1 even
  // with mode 3, which gives -1 without it. Only after these do the turn codes decide: mode 0
  // opens the gate for side 1 but not side 2, mode 2 for side 2 but not side 1.
  const Case cases[] = {
      {1, 0, 0, 0, 5, 30, 0, 0, 2}, // the AI is moving
      {0, 1, 1, 1, 5, 30, 0, 0, 2}, // the AI plays this player's side
      {0, 1, 0, 1, 5, 30, 0, 0, 1}, // the AI plays the other side
      {0, 0, 0, 0, 3, 30, 0, 0, 0}, // turn set-up
      {0, 0, 0, 0, 5, 30, 3, 0, 1}, // handed back
      {0, 0, 0, 0, 5, 7, 3, 0, -1}, // unknown turn mode
      {0, 0, 0, 0, 5, 7, 0, 3, -1}, // unknown side
      {0, 0, 0, 0, 5, 7, 1, 0, 0},  {0, 0, 0, 0, 5, 7, 2, 2, 1}, {0, 0, 0, 0, 5, 7, 2, 1, 0},
      {0, 0, 0, 0, 5, 7, 0, 2, 0},  {0, 0, 0, 0, 5, 7, 0, 1, 1}, {0, 0, 0, 0, 0, 7, 0, 0, 1},
  };
  for (const Case& c : cases) {
    battlefield();
    put(kAi + guest::kAiActiveOffset, static_cast<std::uint32_t>(c.ai_active), 1);
    put(kAi + guest::kAiEnabledOffset, static_cast<std::uint32_t>(c.ai_enabled), 1);
    put(kAi + guest::kAiSideOffset, static_cast<std::uint32_t>(c.ai_side), 1);
    put(guest::kPlayerSides, static_cast<std::uint32_t>(c.player_side), 1);
    put(kSceneData + guest::kSetupPhaseOffset, static_cast<std::uint32_t>(c.setup), 1);
    put(kCursor + guest::kActorAction, static_cast<std::uint32_t>(c.action), 1);
    put(guest::kTurnModeRaw, static_cast<std::uint32_t>(c.mode), 1);
    put(guest::kSideRaw, static_cast<std::uint32_t>(c.side), 1);
    EXPECT_EQ(sample_game_state(memory()).control_gate, c.gate)
        << "ai " << c.ai_active << c.ai_enabled << c.ai_side << c.player_side << " setup " << c.setup
        << " action " << c.action << " mode " << c.mode << " side " << c.side;
  }
}

TEST_F(GuestFixture, ThePlayerMayActOnHisTurnOnly) {
  struct Case {
    const char* what;
    std::uint32_t address, value;
    int bytes;
    bool may_act;
  };
  // Mode 1 alone does not let the player act, as the last row shows, so the first row passes on
  // the handback. The AI record must fit more tightly here than for the sample, which still
  // accepts 0x0203FA80.
  const Case cases[] = {
      {"handed back", 0, 0, 0, true},
      {"AI record past its highest", guest::kAiRecordAddress, 0x0203FA04, 4, false},
      {"AI moving", kAi + guest::kAiActiveOffset, 1, 1, false},
      {"no player", guest::kPlayer, 2, 1, false},
      {"not handed back, mode 1", kCursor + guest::kActorAction, 7, 1, false},
  };
  for (const Case& c : cases) {
    battlefield();
    put(guest::kTurnModeRaw, 1, 1);
    // The first row changes nothing; put() would throw for its address 0.
    if (c.bytes != 0) {
      put(c.address, c.value, c.bytes);
    }
    EXPECT_EQ(player_may_act(memory()), c.may_act) << c.what;
  }
  // Away from the handback the turn codes decide.
  const int modes[][3] = {{2, 2, 1}, {2, 0, 0}, {0, 2, 0}, {0, 1, 1}, {7, 2, 1}};
  // Each row is turn mode, side and the expected answer, 1 for yes.
  for (const auto& m : modes) {
    battlefield();
    put(kCursor + guest::kActorAction, 7, 1);
    put(guest::kTurnModeRaw, static_cast<std::uint32_t>(m[0]), 1);
    put(guest::kSideRaw, static_cast<std::uint32_t>(m[1]), 1);
    EXPECT_EQ(player_may_act(memory()), m[2] == 1) << m[0] << "," << m[1];
  }
}

TEST_F(GuestFixture, OtherScenesStopEarly) {
  put(guest::kScene, 5);
  put(guest::kNextScene, 5);
  put(guest::kSelection, 3);
  EXPECT_EQ(sample_game_state(memory()).valid, kValidScene | kValidSteady);
  // Selection 3 made scene 5 steady; with 4 only the scene bit remains.
  put(guest::kSelection, 4);
  EXPECT_EQ(sample_game_state(memory()).valid, kValidScene);
  battlefield();
  put(guest::kNextScene, 129); // a pending change: not sampled as the battlefield
  EXPECT_EQ(sample_game_state(memory()).valid, kValidScene);
  put(guest::kScene, 26);
  EXPECT_EQ(sample_game_state(memory()).valid, 0u);
  battlefield();
  put(guest::kCameraX, 8193);
  EXPECT_FALSE(sample_game_state(memory()).valid & kValidCamera);
  // An empty GuestMemory has null regions, so the sample must return its no-value marks without
  // reading them.
  EXPECT_EQ(sample_game_state({}).player, -1);
}

} // namespace
} // namespace velmora

// The damage tracker over guest memory laid out by hand: a fight between
// two units, then the battlefield in the states that start, delay or
// drop the numbers.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/damage_tracker.hpp"
#include "game/guest_addresses.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kData = 0x02001000, kA = 0x02002000, kB = 0x02002200, kC = 0x02002400;

class Tracker : public ::testing::Test {
protected:
  Tracker() {
    put(guest::kSceneDataAddress, kData, 4);
    put(kData + 24, kA, 4);
    put(kData + 28, kB, 4);
    put(guest::kActorListHead, kA, 4);
    unit(kA, 5, 3, 20, 100, 80, kB);
    unit(kB, 6, 1, 30, 140, 90, 0);
    unit(kC, 5, 4, 10, 60, 60, 0); // not in the list
    put(guest::kCameraX, 40, 4);
    put(guest::kCameraY, 20, 4);
    battlefield();
  }

  void put(std::uint32_t address, std::uint32_t value, int bytes) {
    std::uint8_t* at = address >= 0x03000000 ? &iwram_[address - 0x03000000] : &ewram_[address - 0x02000000];
    for (int i = 0; i < bytes; ++i) {
      at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  void unit(std::uint32_t actor, int kind, int character, int hp, int x, int y, std::uint32_t next) {
    put(actor, next, 4);
    put(actor + 8, static_cast<std::uint32_t>(kind), 1);
    put(actor + 10, static_cast<std::uint32_t>(character), 2);
    put(actor + 12, 0x10, 4);
    put(actor + 24, static_cast<std::uint32_t>(x) << 16, 4);
    put(actor + 28, static_cast<std::uint32_t>(y) << 16, 4);
    put(actor + 135, static_cast<std::uint32_t>(hp), 1);
  }
  void battlefield() {
    put(guest::kScene, 1, 4);
    put(guest::kNextScene, 1, 4);
  }
  void step(bool visible = true, bool numbers = true, bool skip = true) {
    tracker_.update(live_, {frame_++, epoch_, skip, false, numbers, visible});
  }
  // A skipped fight in which B loses 12 HP and A is missed.
  void skipped_fight(bool numbers = true, bool skip = true) {
    put(guest::kScene, 8, 4);
    step(true, numbers, skip);
    tracker_.note_miss(live_, kA);
    put(kB + 135, 18, 1);
    step(true, numbers, skip);
    battlefield();
  }

  std::vector<std::uint8_t> iwram_ = std::vector<std::uint8_t>(0x8000),
                            ewram_ = std::vector<std::uint8_t>(0x40000);
  GuestMemory live_{iwram_.data(), ewram_.data(), nullptr, 0};
  DamageTracker tracker_;
  std::uint64_t frame_ = 100, epoch_ = 0;
};

// What the battlefield shows after the fight decides when the numbers
// start: two visible frames in a row with the scene settled and a unit on
// the field; 120 frames without that drop them.
TEST_F(Tracker, TheBattlefieldMustSettleBeforeTheNumbersShow) {
  struct Case {
    const char* what;
    std::vector<bool> visible; // per battlefield frame, the last repeated
    std::uint32_t next_scene;
    bool units;
    int shows_at; // battlefield frame the numbers appear at, -1 never
  };
  const Case cases[] = {
      {"visible at once", {true}, 1, true, 1},
      {"after a fade", {false, false, true, false, true}, 1, true, 5},
      {"forced blank", {false}, 1, true, -1},
      {"a scene change pending", {true}, 129, true, -1},
      {"no unit on the field", {true}, 1, false, -1},
  };
  for (const Case& c : cases) {
    tracker_.reset();
    skipped_fight();
    put(guest::kNextScene, c.next_scene, 4);
    put(kA + 12, c.units ? 0x10 : 0, 4);
    put(kB + 12, c.units ? 0x10 : 0, 4);
    int shown = -1;
    for (int f = 0; f < 130 && shown < 0; ++f) {
      step(c.visible[std::min<std::size_t>(static_cast<std::size_t>(f), c.visible.size() - 1)]);
      if (!tracker_.display().empty()) {
        shown = f;
      }
    }
    EXPECT_EQ(shown, c.shows_at) << c.what;
    EXPECT_EQ(tracker_.pending().empty(), c.shows_at < 0) << c.what << ": dropped after 120 frames";
    put(kA + 12, 0x10, 4);
    put(kB + 12, 0x10, 4);
  }
}

// The numbers: B's loss, A's miss (A kept its HP), at the units' places
// on screen; none for a watched fight or with the numbers off.
TEST_F(Tracker, NumbersFollowTheUnitsAndTheCamera) {
  skipped_fight();
  step();
  step();
  ASSERT_EQ(tracker_.display().size(), 2u);
  EXPECT_EQ(tracker_.display()[0], (DamageDisplay{100, 38, 12, 0, false, 40, 20}));
  EXPECT_EQ(tracker_.display()[1], (DamageDisplay{60, 28, 0, 0, true, 40, 20}));
  put(kB + 24, 150u << 16, 4); // B walks on; the camera moves
  put(guest::kCameraX, 50, 4);
  step();
  EXPECT_EQ(tracker_.display()[0], (DamageDisplay{100, 38, 12, 1, false, 50, 20}));
  put(guest::kCameraY, 9000, 4); // a camera out of range: nothing drawn, still ageing
  step();
  EXPECT_TRUE(tracker_.display().empty());
  put(guest::kCameraY, 20, 4);
  step();
  EXPECT_EQ(tracker_.display()[0].age, 3);

  tracker_.reset();
  skipped_fight(true, false); // watched
  step();
  step();
  EXPECT_TRUE(tracker_.pending().empty());
  skipped_fight(false); // numbers off
  EXPECT_TRUE(tracker_.pending().empty());
}

// A repeated frame number changes nothing; one going backwards, or a new
// epoch, starts over.
TEST_F(Tracker, FramesOutOfOrderAndNewEpochsReset) {
  skipped_fight();
  step();
  step();
  ASSERT_EQ(tracker_.display().size(), 2u);
  --frame_;
  step(); // the same frame again
  EXPECT_EQ(tracker_.pending().front().age, 1);
  frame_ -= 10;
  step();
  EXPECT_TRUE(tracker_.pending().empty());

  skipped_fight();
  ++epoch_;
  step();
  EXPECT_TRUE(tracker_.pending().empty());
  EXPECT_FALSE(tracker_.waiting());
}

// The guest's hooks: misses of units only, once each, at most 128; the
// slots by kind, a leaving combatant freeing only its own.
TEST_F(Tracker, MissesAndSlotsKeepTheirRules) {
  put(guest::kScene, 8, 4);
  step();
  tracker_.note_miss(live_, kA);
  tracker_.note_miss(live_, kA);
  tracker_.note_miss(live_, kA + 2); // not aligned
  put(kC + 8, 7, 1);
  tracker_.note_miss(live_, kC); // not a unit kind
  EXPECT_EQ(tracker_.misses().size(), 1u);
  for (std::uint32_t i = 0; i < 200; ++i) {
    const std::uint32_t actor = 0x02010000 + 0x140 * i;
    unit(actor, 5, static_cast<int>(i), 1, 0, 0, 0);
    tracker_.note_miss(live_, actor);
  }
  EXPECT_EQ(tracker_.misses().size(), DamageTracker::kMaxMisses);

  tracker_.enter_slot(live_, kB);
  tracker_.enter_slot(live_, kA);
  EXPECT_EQ(tracker_.slots()[0].actor, kA);
  EXPECT_EQ(tracker_.slots()[1].actor, kB);
  EXPECT_EQ(tracker_.slots()[1].hp_before, 30);
  tracker_.leave_slot(kC);
  tracker_.leave_slot(kB);
  EXPECT_EQ(tracker_.slots()[0].actor, kA);
  EXPECT_EQ(tracker_.slots()[1].actor, 0u);
  EXPECT_EQ(tracker_.combatants().size(), 2u) << "the fight's two units, once each";
}

// A unit's HP below 0 reads as 0: from -5 to -9 costs nothing.
TEST_F(Tracker, NegativeHpReadsAsZero) {
  put(kB + 135, 0xFB, 1);
  put(guest::kScene, 8, 4);
  step();
  put(kB + 135, 0xF7, 1);
  step();
  battlefield();
  step();
  step();
  step();
  EXPECT_TRUE(tracker_.pending().empty());
}

} // namespace
} // namespace velmora

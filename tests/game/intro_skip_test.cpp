#include <gtest/gtest.h>

#include <vector>

#include "game/intro_skip.hpp"

namespace velmora {
namespace {

// A sequence of passes: the scene the game shows at each, with what the
// assistant must say after it.
struct Pass {
  std::uint32_t scene;
  bool offer, done;
};

struct Case {
  const char* name;
  bool waiting;
  std::vector<Pass> passes;
};

TEST(IntroSkip, TheOfferFollowsTheScenes) {
  const std::vector<Case> cases = {
      // From power-on: scene 0 and codes above 31 are not the game yet.
      {"boot",
       true,
       {{0, true, false}, {40, true, false}, {3, true, false}, {13, true, false}, {1, false, true}}},
      // A state saved in scene 1 is done at the first pass.
      {"loaded in scene 1", false, {{1, false, true}, {3, false, true}}},
      // A state saved in scene 3 offers the skip.
      {"loaded in scene 3", false, {{3, true, false}, {31, true, false}, {2, false, true}}},
      // Once past the opening, scene 0 ends it too.
      {"past the opening", true, {{4, true, false}, {0, false, true}}},
      // While waiting, a game scene ends it at once.
      {"no opening", true, {{8, false, true}}},
  };
  for (const Case& c : cases) {
    IntroSkipAssistant a(c.waiting);
    std::uint64_t frame = 0;
    for (const Pass& p : c.passes) {
      a.update(p.scene, p.scene, frame++, 0);
      EXPECT_EQ(a.offer(), p.offer) << c.name << " scene " << p.scene;
      EXPECT_EQ(a.done(), p.done) << c.name << " scene " << p.scene;
    }
  }
}

TEST(IntroSkip, ButtonsInTheirRhythmAndNoneWhileTheSceneChanges) {
  IntroSkipAssistant a;
  a.update(3, 3, 100, 0);
  ASSERT_TRUE(a.accept(100));
  EXPECT_FALSE(a.accept(101)) << "already running";
  std::vector<std::uint16_t> keys;
  for (std::uint64_t f = 100; f < 124; ++f) {
    keys.push_back(a.keys(f));
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], i < 6 ? 0x3F7 : 0x3FF) << "frame " << i; // Start, 6 of 24
  }
  a.update(13, 13, 130, 0);
  EXPECT_EQ(a.keys(148), 0x3FE); // A in scene 13 (48 frames after the start)
  a.update(13, 4, 131, 0);
  EXPECT_EQ(a.keys(148), 0x3FF) << "a scene change is pending";
  for (const std::uint32_t scene : {4u, 29u, 31u}) {
    a.update(scene, scene, 140, 0);
    EXPECT_EQ(a.keys(148), 0x3F7) << scene;
  }
}

TEST(IntroSkip, StopsAfterAMinuteAndCanBeStartedAgain) {
  IntroSkipAssistant a;
  a.update(3, 3, 10, 0);
  ASSERT_TRUE(a.accept(10));
  a.update(3, 3, 10 + IntroSkipAssistant::kTimeLimitFrames - 1, 0);
  EXPECT_TRUE(a.active());
  a.update(3, 3, 10 + IntroSkipAssistant::kTimeLimitFrames, 0);
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(a.offer()) << "the opening is still on screen";
  EXPECT_TRUE(a.accept(5000));
  a.update(3, 3, 4000, 0); // the frame went backwards (a rewind)
  EXPECT_FALSE(a.active());
}

TEST(IntroSkip, ANewEpochDecidesAgain) {
  IntroSkipAssistant a;
  a.update(3, 3, 1, 0);
  a.update(1, 1, 2, 0);
  ASSERT_TRUE(a.done());
  a.update(3, 3, 3, 1); // a state from the opening was loaded
  EXPECT_FALSE(a.done());
  EXPECT_TRUE(a.offer());
  ASSERT_TRUE(a.accept(3));
  a.update(3, 3, 4, 2); // and another one: the skip stops
  EXPECT_FALSE(a.active());
  a.update(8, 8, 5, 2);
  EXPECT_TRUE(a.done());
  EXPECT_FALSE(a.accept(6));
}

} // namespace
} // namespace velmora

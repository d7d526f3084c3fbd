// What a present draws between guest frames: nothing special without
// layers or without lag, the shifted base over the earlier ones and the
// fixed HUD while the camera glides, and the history of base images.

#include <gtest/gtest.h>

#include <vector>

#include "host/camera_presenter.hpp"

namespace velmora {
namespace {

constexpr std::int64_t kT = 16742706;

const std::vector<DrawOp> kPlain = {{DrawKind::Composed, 0, 0, 0}};

TEST(CameraPresenter, GlidesTheBaseUnderAFixedHud) {
  CameraPresenter p;
  p.prepare({10, 1, 100, 50, true}, 0);
  EXPECT_EQ(p.plan(0, 640, 360), kPlain); // the first frame snaps
  p.prepare({11, 1, 108, 50, true}, kT);
  // At the frame's arrival the picture still shows the old camera: the new
  // base is drawn 8 canvas pixels (16 layout pixels) to the right.
  EXPECT_EQ(p.plan(kT, 640, 360), (std::vector<DrawOp>{{DrawKind::Base, 0, 0, 0},
                                                       {DrawKind::Base, 1, 0, 0},
                                                       {DrawKind::Base, 0, 16, 0},
                                                       {DrawKind::Hud, 0, 0, 0}}));
  // Half a guest frame later: half the lag; the earlier base sits where its
  // own camera puts it relative to the shown one.
  EXPECT_EQ(p.plan(kT + kT / 2, 640, 360), (std::vector<DrawOp>{{DrawKind::Base, 0, 0, 0},
                                                                {DrawKind::Base, 1, -8, 0},
                                                                {DrawKind::Base, 0, 8, 0},
                                                                {DrawKind::Hud, 0, 0, 0}}));
  EXPECT_EQ(p.plan(2 * kT, 640, 360), kPlain); // arrived
}

TEST(CameraPresenter, KeepsTwoEarlierBasesAndForgetsThemWithoutLayers) {
  CameraPresenter p;
  for (std::uint64_t f = 0; f < 4; ++f) {
    p.prepare({f, 1, static_cast<int>(100 + 4 * f), 50, true}, static_cast<std::int64_t>(f) * kT);
  }
  EXPECT_EQ(p.history_depth(), 2);
  const std::vector<DrawOp> ops = p.plan(3 * kT, 320, 180);
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[1].history, 2); // oldest first
  EXPECT_EQ(ops[1].dx, -4);     // its camera was 8 behind the new target, 4 behind the shown one
  EXPECT_EQ(ops[2].history, 1);
  EXPECT_EQ(ops[2].dx, 0);
  p.prepare({4, 1, 120, 50, false}, 4 * kT); // a frame without layers
  EXPECT_EQ(p.history_depth(), 0);
  EXPECT_EQ(p.plan(4 * kT, 320, 180), kPlain);
}

TEST(CameraPresenter, AJumpOrAnotherSourceSnaps) {
  CameraPresenter p;
  p.prepare({1, 1, 100, 50, true}, 0);
  p.prepare({2, 1, 117, 50, true}, kT); // 17 pixels
  EXPECT_EQ(p.plan(kT, 320, 180), kPlain);
  p.prepare({3, presenter_source(1, 5), 121, 50, true}, 2 * kT); // a savestate was loaded
  EXPECT_EQ(p.plan(2 * kT, 320, 180), kPlain);
  EXPECT_EQ(p.history_depth(), 0); // pictures from before the load are gone
  EXPECT_NE(presenter_source(1, 5), presenter_source(1, 6));
}

PresenterFrame with_unit(std::uint64_t frame, std::uint32_t identity, int x) {
  PresenterFrame f{frame, 1, 100, 50, true};
  f.unit = true;
  f.unit_identity = identity;
  f.unit_x = x;
  f.unit_y = 60;
  return f;
}

TEST(CameraPresenter, TheWalkingUnitLagsItsNewPlaceByAtMostEightPixels) {
  struct Case {
    const char* what;
    int step;                 // world pixels the unit moved
    std::uint32_t identity;   // of the unit in the second frame
    int at_arrival, half_way; // the unit's offset, layout pixels (320 wide)
  };
  const Case cases[] = {
      {"a step glides", 2, 7, -2, -1},
      {"a long step is clamped", 12, 7, -8, -6},
      {"another unit starts where it stands", 2, 8, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraPresenter p;
    p.prepare(with_unit(1, 7, 50), 0);
    p.prepare(with_unit(2, c.identity, 50 + c.step), kT);
    for (const auto& [at, expected] : {std::pair{kT, c.at_arrival}, std::pair{kT + kT / 2, c.half_way}}) {
      const std::vector<DrawOp> ops = p.plan(at, 320, 180);
      if (expected == 0) {
        EXPECT_EQ(ops, kPlain);
        continue;
      }
      // The camera stands still: the base stays, the unit is drawn behind its
      // new place and what covers it stays with the terrain.
      ASSERT_EQ(ops.size(), 6u);
      EXPECT_EQ(ops[3], (DrawOp{DrawKind::Unit, 0, expected, 0}));
      EXPECT_EQ(ops[4], (DrawOp{DrawKind::UnitAbove, 0, 0, 0}));
      EXPECT_EQ(ops[5].kind, DrawKind::Hud);
    }
  }
}

} // namespace
} // namespace velmora

// The edge camera over guest memory built by hand: when the game lets it
// steer, where it stops, how fast it moves, when it hands the camera back,
// and the follow after a command.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/edge_camera.hpp"
#include "panel_memory.hpp"

namespace velmora {
namespace {

// kUnit and kOtherUnit only serve as actor addresses to compare; no actor data is written there.
constexpr std::uint32_t kCursor = 0x02000000, kUnit = 0x02000140, kOtherUnit = 0x02000280;
constexpr std::uint32_t kAi = 0x02011000, kSceneData = 0x02010000;
constexpr std::uint32_t kCameraX = 0x03001BB0, kCameraY = 0x03001BB4;
constexpr std::uint32_t kFollow = 0x030015B0;
// The action is one byte in the cursor's record, the selected actor a full word, so tests write
// kAction with width 1.
constexpr std::uint32_t kAction = kCursor + 77, kSelected = kCursor + 96;

// Player 0 on the battlefield, free to act, the cursor picking a unit
// (action 17), the game's camera at (100, 80) following the cursor over a
// map of 64 x 48 tiles (camera range x 0..271, y 32..159).
struct CameraMemory {
  // Every condition for steering holds after this constructor, so a test can break a single one
  // and know what caused the change.
  CameraMemory() {
    m.put(0x03004840, 1);          // scene
    m.put(0x03003536, 0, 1);       // player
    m.put(0x03003A90, kCursor);    // the player's cursor
    m.put(kCursor + 12, 0x19);     // its kind
    m.put(kAction, 17, 1);         // picking a unit
    m.put(kSelected, kUnit);       // the unit it shows
    m.put(0x03007434, kAi);        // the AI record: idle
    m.put(0x03004898, kSceneData); // scene data, the ordinary turn
    m.put(kSceneData + 375, 5, 1);
    m.put(kFollow, kCursor);  // the camera follows the cursor
    m.put(0x0300700C, 64, 2); // map width and height in tiles
    m.put(0x03007004, 48, 2);
    m.put(kCameraX, 100);
    m.put(kCameraY, 80);
  }
  // The view points into this object's memory, so a CameraMemory must outlive the EdgeCamera built
  // on it, and a later put is seen at once. There is no ROM behind it.
  GuestMemory live() { return GuestMemory{&m.byte(0x03000000), &m.byte(0x02000000), nullptr, 0}; }
  test::PanelMemory m{0};
};

// Holds one camera over one memory for tests that follow a sequence. Table tests build their own
// pair per case, so that no state carries over.
class EdgeCameraTest : public ::testing::Test {
protected:
  // Engaged by a pointer inside the view and initialised from the game's
  // camera at frame 100.
  void engage(int x = 120, int y = 80) {
    // The pointer engages the camera, and the update after it takes over the game's position;
    // neither is enough alone.
    camera.pointer(x, y);
    camera.update(frame);
    ASSERT_TRUE(camera.initialised());
  }
  // `n` frames with the edge camera's update after each.
  void run(int n, std::uint64_t step = 1) {
    // A step of 0 repeats the frame number, a larger one stands for frames the host missed.
    for (int i = 0; i < n; ++i) {
      frame += step;
      camera.update(frame);
    }
  }
  // The game's camera routine: the two loads the hook answers.
  bool load_y(std::uint32_t* value) { return camera.answer_read(kCameraLoadY, kCursor + 28, value); }
  // A load is answered only if both the loading instruction and the address it reads match. The
  // game's routine does y before x, and the y load is where a jump of the reference is noticed.
  bool load_x(std::uint32_t* value) { return camera.answer_read(kCameraLoadX, kCursor + 24, value); }

  CameraMemory memory;
  // Declared after memory, whose bytes it reads.
  EdgeCamera camera{memory.live()};
  std::uint64_t frame = 100;
};

TEST_F(EdgeCameraTest, StartsFromTheGamesCameraAndAnswersTheCameraRoutinesLoads) {
  std::uint32_t value = 0;
  EXPECT_FALSE(load_x(&value)) << "uninitialised: every read goes through";
  camera.update(frame);
  EXPECT_FALSE(camera.initialised()) << "not engaged before the pointer came inside";
  engage();
  EXPECT_EQ(camera.camera_x(), 100);
  EXPECT_EQ(camera.camera_y(), 80);
  ASSERT_TRUE(load_y(&value));
  // The answer is a cursor position, not a camera position: the routine subtracts 93 again, so 173
  // puts the camera at y 80. For x the offset is 120, giving 220.
  EXPECT_EQ(value, std::uint32_t{80 + 93} << 16);
  ASSERT_TRUE(load_x(&value));
  EXPECT_EQ(value, std::uint32_t{100 + 120} << 16);
  EXPECT_FALSE(camera.answer_read(kCameraLoadX, kCursor + 28, &value)) << "another word of the cursor";
  EXPECT_FALSE(camera.answer_read(kCameraLoadX + 4, kCursor + 24, &value)) << "another load";
  EXPECT_TRUE(camera.panning_possible());
  EXPECT_FALSE(camera.pointer_in_edge_band());
}

TEST_F(EdgeCameraTest, ActiveOnlyWhileTheGameLetsItSteer) {
  struct Case {
    const char* what;
    std::uint32_t address, value;
    int width;
    bool active;
  };
  // Each row changes one value of the baseline. The two range rows use addresses still inside
  // EWRAM, which ends at 0x0203FFFF, but too close to its end to be accepted. The last row sets
  // all the low view flags except 0x10, showing that just 0x10 and 0x800 block.
  const Case cases[] = {
      {"baseline", 0x03004840, 1, 4, true},
      {"a menu scene", 0x03004840, 2, 4, false},
      {"another player", 0x03003536, 1, 1, false},
      {"no player", 0x03003536, 2, 1, false},
      {"another cursor", 0x03003A90, 0x02000500, 4, false},
      {"not a cursor", kCursor + 12, 0x10, 1, false},
      {"action 16", kAction, 16, 1, false},
      {"action 18", kAction, 18, 1, true},
      {"action 20", kAction, 20, 1, true},
      {"action 21", kAction, 21, 1, false},
      {"AI record out of range", 0x03007434, 0x0203FA04, 4, false},
      {"the AI moving", kAi + 1396, 1, 1, false},
      {"the AI plays this side", kAi + 1398, 1, 1, false},
      {"turn mode 1", 0x03003534, 1, 1, false},
      {"turn mode 2, side 0", 0x03003534, 2, 1, false},
      {"turn mode 0, side 2", 0x03003533, 2, 1, false},
      {"turn mode 3", 0x03003534, 3, 1, true},
      {"scene data past its limit", 0x03004898, 0x0203FD04, 4, false},
      {"set-up phase 1", kSceneData + 375, 1, 1, false},
      {"set-up phase 4", kSceneData + 375, 4, 1, false},
      {"set-up phase 0", kSceneData + 375, 0, 1, true},
      {"the camera follows a unit", kFollow, kUnit, 4, false},
      {"the follow record busy", kFollow + 0x38, 1, 2, false},
      {"the camera locked", 0x03003724, 1, 1, false},
      {"view flag 0x10", 0x030047F8, 0x10, 2, false},
      {"view flag 0x800", 0x030047F8, 0x800, 2, false},
      {"other view flags", 0x030047F8, 0x7EF, 2, true},
  };
  for (const Case& c : cases) {
    CameraMemory local;
    EdgeCamera edge(local.live());
    edge.pointer(120, 80);
    edge.update(100);
    ASSERT_TRUE(edge.initialised()) << c.what;
    // Changed after the camera was initialised, so the row tests losing control, not failing to
    // gain it.
    local.m.put(c.address, c.value, c.width);
    // active() reads guest memory afresh and changes at once, while initialised() holds until the
    // next update.
    EXPECT_EQ(edge.active(), c.active) << c.what;
    EXPECT_EQ(edge.panning_possible(), c.active) << c.what;
    edge.update(101);
    EXPECT_EQ(edge.initialised(), c.active) << c.what << ": an update hands the camera back";
  }
  // The AI playing the other side leaves the player free.
  memory.m.put(kAi + 1398, 1, 1);
  // The byte at +1401 is the side the AI plays: 1 here, while the player is on side 0. In the
  // table's row it stays 0, the player's own side.
  memory.m.put(kAi + 1401, 1, 1);
  engage();
  EXPECT_TRUE(camera.active());
  // Turn mode 2 is the player's only on side 2.
  memory.m.put(0x03003534, 2, 1);
  // The same mode with side 0 is refused in the table above.
  memory.m.put(0x03003533, 2, 1);
  EXPECT_TRUE(camera.active());
}

TEST_F(EdgeCameraTest, StopsAtTheLimitsWithAndWithoutTheExpandedView) {
  struct Case {
    bool expanded;
    int x, y;               // the pointer, guest-picture pixels
    int camera_x, camera_y; // where it stops
  };
  // The expanded view draws 40 more pixels at the left and right and 10 at the top and bottom, so
  // its limits move inwards by as much: x 40..231 instead of 0..271, y 42..149 instead of 32..159.
  const Case cases[] = {
      {false, 0, 80, 0, 80},       {false, 239, 80, 271, 80}, {false, 120, 0, 100, 32},
      {false, 120, 159, 100, 159}, {false, 0, 0, 0, 32},      {true, -40, 80, 40, 80},
      {true, 279, 80, 231, 80},    {true, 120, -10, 100, 42}, {true, 120, 169, 100, 149},
      {true, 279, 169, 231, 149},
  };
  for (const Case& c : cases) {
    CameraMemory local;
    EdgeCamera edge(local.live());
    edge.set_view(c.expanded, 40, 10);
    edge.set_edge_speed(6);
    edge.pointer(c.x, c.y);
    // The longest way, 100 to 271, takes 29 frames at speed 6, so a hundred updates end at the
    // limit.
    for (std::uint64_t f = 100; f < 200; ++f) {
      edge.update(f);
    }
    EXPECT_EQ(edge.camera_x(), c.camera_x) << c.expanded << " " << c.x << "," << c.y;
    EXPECT_EQ(edge.camera_y(), c.camera_y) << c.expanded << " " << c.x << "," << c.y;
    // The band depends on the pointer alone: it is still reported when the camera can go no
    // further.
    EXPECT_TRUE(edge.pointer_in_edge_band());
  }
}

TEST_F(EdgeCameraTest, TheExpandedViewsLimitsTakeTheCameraInAtOnce) {
  memory.m.put(kCameraX, 0); // at the game's own left and top limits
  memory.m.put(kCameraY, 32);
  camera.set_view(true, 40, 10);
  // The pointer is in the middle, so the move to (40, 42) comes from the limits and not from
  // panning.
  engage();
  EXPECT_EQ(camera.camera_x(), 40);
  EXPECT_EQ(camera.camera_y(), 42);
  // The game's reference follows that jump over the next two reads, as
  // its routine settles on the new position: not the game's own move.
  std::uint32_t value = 0;
  // This first load records the reference before it follows.
  ASSERT_TRUE(load_y(&value));
  memory.m.put(kFollow + 4, 40 << 16);
  memory.m.put(kFollow + 8, 42 << 16);
  // A jump of 40 pixels would otherwise be too large at any speed; the two reads after the
  // camera's own jump let it pass.
  ASSERT_TRUE(load_y(&value));
  ASSERT_TRUE(load_y(&value));
  EXPECT_TRUE(camera.initialised());
  // 20 pixels from the last reference, above even the largest limit, 14 at speed 6.
  memory.m.put(kFollow + 4, 60 << 16);
  EXPECT_FALSE(load_y(&value)) << "after that a jump is the game's";
  EXPECT_FALSE(camera.initialised());
}

TEST_F(EdgeCameraTest, EdgeBandsAndSpeed) {
  struct Case {
    bool expanded;
    int x, y;
    int dx, dy; // per frame at speed 3
  };
  // The band is the outer 6 pixels of the view in use. In the plain view that is x 0..5 and
  // 234..239, y 0..5 and 154..159; expanded it is x -40..-35 and 274..279, y -10..-5 and 164..169.
  // The last row shows that x 5, in the plain band, is ordinary picture once the view is expanded.
  const Case cases[] = {
      {false, 5, 80, -3, 0},  {false, 6, 80, 0, 0},   {false, 233, 80, 0, 0},  {false, 234, 80, 3, 0},
      {false, 120, 5, 0, -3}, {false, 120, 6, 0, 0},  {false, 120, 153, 0, 0}, {false, 120, 154, 0, 3},
      {false, 0, 159, -3, 3}, {true, -35, 80, -3, 0}, {true, -34, 80, 0, 0},   {true, 273, 80, 0, 0},
      {true, 274, 80, 3, 0},  {true, 120, -5, 0, -3}, {true, 120, -4, 0, 0},   {true, 120, 163, 0, 0},
      {true, 120, 164, 0, 3}, {true, 5, 80, 0, 0},
  };
  for (const Case& c : cases) {
    CameraMemory local;
    EdgeCamera edge(local.live());
    edge.set_view(c.expanded, 40, 10);
    edge.set_edge_speed(3);
    // Starting in the middle fixes the camera at (100, 80), so the single update at frame 101
    // shows exactly one frame's movement.
    edge.pointer(120, 80);
    edge.update(100);
    edge.pointer(c.x, c.y);
    edge.update(101);
    EXPECT_EQ(edge.camera_x(), 100 + c.dx) << c.expanded << " " << c.x << "," << c.y;
    EXPECT_EQ(edge.camera_y(), 80 + c.dy) << c.expanded << " " << c.x << "," << c.y;
    EXPECT_EQ(edge.pointer_in_edge_band(), c.dx != 0 || c.dy != 0) << c.expanded << " " << c.x << "," << c.y;
  }
}

TEST_F(EdgeCameraTest, AfterAFrameGapItMovesAtMostTwoFramesWorth) {
  camera.set_edge_speed(4);
  engage(0, 80);
  const struct {
    std::uint64_t gap;
    int moved;
  } cases[] = {{0, 0}, {1, 4}, {2, 8}, {7, 8}, {300, 8}};
  // The movement is speed times the gap, with the gap capped at 2: a gap of 7 gives 4 * 2 = 8. The
  // rows add up to 28 pixels, so the camera never nears the left limit, which would shorten a
  // step.
  for (const auto& c : cases) {
    const int before = camera.camera_x();
    run(1, c.gap);
    EXPECT_EQ(before - camera.camera_x(), c.moved) << "gap " << c.gap;
  }
}

TEST_F(EdgeCameraTest, SpeedIsClampedToOneToSix) {
  camera.set_edge_speed(0);
  EXPECT_EQ(camera.edge_speed(), 1);
  camera.set_edge_speed(9);
  EXPECT_EQ(camera.edge_speed(), 6);
}

TEST_F(EdgeCameraTest, AJumpOfTheGamesReferenceHandsTheCameraBack) {
  // The limit is 8 pixels up to speed 3, then 2 * speed + 2.
  for (int speed = 1; speed <= 6; ++speed) {
    // For speed 5 this is 12. Above speed 3 the limit stays 2 pixels over the two frames' worth
    // the edge camera may move by itself, so its own panning is not mistaken for the game's.
    const int limit = speed <= 3 ? 8 : 2 * speed + 2;
    // The limit itself is still tolerated; one pixel more is not.
    for (const int jump : {limit, limit + 1}) {
      for (const std::uint32_t word : {kFollow + 4, kFollow + 8}) {
        CameraMemory local;
        EdgeCamera edge(local.live());
        edge.set_edge_speed(speed);
        edge.pointer(120, 80);
        edge.update(100);
        // The reference first agrees with the camera, and the load below records it, so the next
        // load measures exactly `jump` pixels, on one axis at a time.
        local.m.put(kFollow + 4, 100 << 16);
        local.m.put(kFollow + 8, 80 << 16);
        std::uint32_t value = 0;
        ASSERT_TRUE(edge.answer_read(kCameraLoadY, kCursor + 28, &value));
        local.m.put(word, static_cast<std::uint32_t>((word == kFollow + 4 ? 100 : 80) - jump) << 16);
        const bool kept = jump <= limit;
        EXPECT_EQ(edge.answer_read(kCameraLoadY, kCursor + 28, &value), kept) << speed << " " << jump;
        EXPECT_EQ(edge.initialised(), kept) << speed << " " << jump;
        // After a refused y the x must be refused too, or the game would combine its own y with
        // the edge camera's x in one pass.
        EXPECT_EQ(edge.answer_read(kCameraLoadX, kCursor + 24, &value), kept)
            << "then the x load goes through";
      }
    }
  }
}

TEST_F(EdgeCameraTest, AFrameNumberGoingBackwardsResets) {
  engage(0, 80);
  run(3);
  EXPECT_TRUE(camera.initialised());
  // Going back also drops the engagement, so the later update, though its number rises again, does
  // not take the camera until pointer() is called.
  camera.update(frame - 1); // a state was loaded
  EXPECT_FALSE(camera.initialised());
  EXPECT_FALSE(camera.engaged());
  camera.update(frame + 1);
  EXPECT_FALSE(camera.initialised()) << "until the pointer comes again";
}

TEST_F(EdgeCameraTest, ThePointerLeavingTheViewStopsThePan) {
  engage(0, 80);
  // x -1 is outside only because the expanded view is off. Leaving stops the movement but does not
  // hand the camera back: it stays where it was.
  camera.pointer(-1, 80); // outside the 240 x 160 picture
  const int x = camera.camera_x();
  run(5);
  EXPECT_EQ(camera.camera_x(), x);
  EXPECT_TRUE(camera.initialised());
  EXPECT_FALSE(camera.pointer_in_edge_band());
}

TEST_F(EdgeCameraTest, APointerNearTheCommandKeepsTheFollow) {
  struct Case {
    int x, y;
    bool following;
  };
  // The follow tolerates 12 pixels on each axis, measured from the pointer at the command, (100,
  // 80). Both axes may use all of it, as (112, 92) does; 13 on either one ends the follow.
  const Case cases[] = {{112, 92, true}, {88, 68, true}, {113, 80, false}, {100, 67, false}};
  for (const Case& c : cases) {
    CameraMemory local;
    EdgeCamera edge(local.live());
    edge.pointer(100, 80);
    edge.update(100);
    // Following gives up the camera position held so far, so the game's own camera can track the
    // unit.
    edge.follow(kUnit, 101);
    ASSERT_TRUE(edge.following());
    EXPECT_FALSE(edge.initialised()) << "the game's camera follows the unit";
    edge.pointer(c.x, c.y);
    EXPECT_EQ(edge.following(), c.following) << c.x << "," << c.y;
    EXPECT_EQ(edge.engaged(), !c.following) << "a pointer further away engages again";
  }
}

// The follow after a command, frame by frame: what the cursor does (its
// action, the actor it shows) and whether the game's camera moves.
TEST_F(EdgeCameraTest, TheFollowEndsWhenTheUnitComesToRest) {
  // A stretch of frames with the same guest state; camera_moves shifts the game's camera by one
  // pixel in each of them.
  struct Step {
    int frames;
    std::uint32_t action, selected;
    bool camera_moves;
  };
  struct Case {
    const char* what;
    std::uint32_t action; // at the command
    std::vector<Step> steps;
    // Updates after which the follow still holds; the one that ends it is not counted.
    int frames_followed; // after the command
  };
  // Rest means six frames in a row without camera movement. In the walking case 5 + 20 frames
  // pass, then 5 still ones, and the sixth ends it: 30. While the cursor keeps action 17 rest does
  // not count, and the 24th update gives up instead. Commanded in action 18 or 20, the count can
  // start right away. A different actor or action 21 ends the follow on the first update that sees
  // it, and the 120th ends it in any case.
  const Case cases[] = {
      {"the cursor keeps its action at most 23 frames", 17, {{40, 17, kUnit, false}}, 23},
      {"the unit walks, then rests 6 frames",
       17,
       {{5, 17, kUnit, false}, {20, 18, kUnit, true}, {20, 18, kUnit, false}},
       30},
      {"the cursor shows another actor", 19, {{3, 19, kUnit, false}, {5, 20, kOtherUnit, true}}, 3},
      {"the cursor goes elsewhere", 17, {{3, 17, kUnit, false}, {5, 21, kUnit, true}}, 3},
      {"at most 120 frames", 17, {{2, 17, kUnit, false}, {200, 18, kUnit, true}}, 119},
      {"commanded in action 18: tracks while it stays",
       18,
       {{10, 18, kUnit, true}, {20, 18, kUnit, false}},
       15},
      {"commanded in action 20: rests at once", 20, {{20, 20, kUnit, false}}, 5},
  };
  for (const Case& c : cases) {
    CameraMemory local;
    local.m.put(kAction, c.action, 1);
    EdgeCamera edge(local.live());
    // No pointer or update came before: a follow does not need an initialised edge camera.
    edge.follow(kUnit, 1000);
    ASSERT_TRUE(edge.following()) << c.what;
    std::uint64_t f = 1000;
    // Starts at the baseline's camera x, so the first increment already counts as movement.
    int followed = 0, camera_x = 100;
    for (const Step& s : c.steps) {
      for (int i = 0; i < s.frames; ++i) {
        local.m.put(kAction, s.action, 1);
        local.m.put(kSelected, s.selected);
        if (s.camera_moves) {
          local.m.put(kCameraX, static_cast<std::uint32_t>(++camera_x));
        }
        // Raised before the call, so the first update is one frame after the command.
        edge.update(++f);
        followed += edge.following() ? 1 : 0;
      }
    }
    EXPECT_EQ(followed, c.frames_followed) << c.what;
  }
}

TEST_F(EdgeCameraTest, OnlyACommandTheGameCanFollowIsFollowed) {
  struct Case {
    const char* what;
    std::uint32_t action, selected, unit;
    bool follows;
  };
  // In actions 17 and 19 the selected actor does not matter, as the 0 shows; in 18 and 20 it must
  // already be the commanded unit. The unit's address must lie in EWRAM and be aligned.
  const Case cases[] = {
      {"action 17", 17, 0, kUnit, true},
      {"action 19", 19, 0, kUnit, true},
      {"action 18, the unit shown", 18, kUnit, kUnit, true},
      {"action 18, another actor shown", 18, kOtherUnit, kUnit, false},
      {"action 20, another actor shown", 20, kOtherUnit, kUnit, false},
      {"action 16", 16, kUnit, kUnit, false},
      {"a unit outside EWRAM", 17, 0, 0x03000000, false},
      {"a misaligned unit", 17, 0, kUnit + 2, false},
  };
  for (const Case& c : cases) {
    CameraMemory local;
    local.m.put(kAction, c.action, 1);
    local.m.put(kSelected, c.selected);
    EdgeCamera edge(local.live());
    // A refused command leaves the camera not following, with no other signal to the caller here.
    edge.follow(c.unit, 50);
    EXPECT_EQ(edge.following(), c.follows) << c.what;
  }
}

} // namespace
} // namespace velmora

// The pointer control on a battlefield poked into a machine's memory: the
// keys it chooses frame by frame for scripted pointer events, while a few
// lines of test code play the game's cursor (a D-pad press moves it one
// cell, A selects the unit under it or sends the selected unit).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "game/pointer_control.hpp"
#include "gba/bus_access.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kA = 1, kB = 2, kRight = 16, kLeft = 32, kUp = 64, kDown = 128;
constexpr std::uint16_t kNeutral = 0x3FF;

constexpr std::uint32_t kCursor = 0x02000000;
constexpr std::uint32_t kUnitA = 0x02000140;
constexpr std::uint32_t kUnitB = 0x02000280;
constexpr std::uint32_t kAi = 0x02011000;
constexpr std::uint32_t kGrid = 0x02020000;
constexpr std::uint32_t kGridColumns = 0x02020040;
constexpr std::uint32_t kGridRows = 0x02020100; // 16 columns of 12 rows * 22 bytes

// A ROM with the cursor routine's two loads at their addresses:
// ldrh r1, [r0, #26]; nop; nop; ldrh r2, [r0, #30]; b .
std::vector<std::uint8_t> cursor_load_rom() {
  std::vector<std::uint8_t> rom(0x12000, 0);
  const std::uint16_t code[] = {0x8B41, 0x46C0, 0x46C0, 0x8BC2, 0xE7FE};
  for (std::size_t i = 0; i < 5; ++i) {
    rom[0x11DDA + 2 * i] = static_cast<std::uint8_t>(code[i]);
    rom[0x11DDA + 2 * i + 1] = static_cast<std::uint8_t>(code[i] >> 8);
  }
  return rom;
}

int pixel_x(int cx) { return cx * 32 + 16; }
int pixel_y(int cy) { return cy * 32 + 23; }

class PointerControlTest : public ::testing::Test {
protected:
  PointerControlTest() {
    put(0x03004840, 1); // scene, next scene: the battlefield
    put(0x03004880, 1);
    put(0x03003536, 0, 1); // player 0, turn mode 0, side 0
    put(0x03007434, kAi);
    put(0x03001BB0, 0); // camera (0, 32)
    put(0x03001BB4, 32);
    put(0x0300700C, 64, 2); // 512 x 384 pixels
    put(0x03007004, 48, 2);
    put(0x03003A90, kCursor);
    put(0x03002E40, kCursor); // cursor, unit A, unit B
    put(kCursor, kUnitA);
    put(kUnitA, kUnitB);
    put(kUnitB, 0);
    put(kCursor + 12, 0x19);
    set_action(17);
    place(kCursor, pixel_x(3), pixel_y(3));
    for (const std::uint32_t unit : {kUnitA, kUnitB}) {
      put(unit + 8, 5, 1);
      put(unit + 12, 0x10);
    }
    place(kUnitA, pixel_x(5), pixel_y(3));
    place(kUnitB, pixel_x(8), pixel_y(6));
    // The grid: nothing reachable until a test marks cells.
    put(0x03004818, kGrid);
    put(kGrid, kGridColumns);
    put(kGrid + 24, 16, 2);
    for (std::uint32_t c = 0; c < 16; ++c) {
      put(kGridColumns + 4 * c, kGridRows + 264 * c);
    }
    put(0x03004920, 3, 1);
  }

  void put(std::uint32_t address, std::uint32_t value, int width = 4) {
    std::uint8_t* base = address >= 0x03000000 ? m_.bus->iwram() + (address - 0x03000000)
                                               : m_.bus->ewram() + (address - 0x02000000);
    for (int i = 0; i < width; ++i) {
      base[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  std::uint32_t get(std::uint32_t address, int width = 4) {
    return read_guest(memory(), address, static_cast<std::uint32_t>(width));
  }
  GuestMemory memory() { return GuestMemory{m_.bus->iwram(), m_.bus->ewram(), nullptr, 0}; }
  void place(std::uint32_t actor, int x, int y) {
    put(actor + 24, static_cast<std::uint32_t>(x) << 16);
    put(actor + 28, static_cast<std::uint32_t>(y) << 16);
  }
  void set_action(int action) { put(kCursor + 77, static_cast<std::uint32_t>(action), 1); }
  int cursor_x() { return static_cast<int>(get(kCursor + 24) >> 16); }
  int cursor_y() { return static_cast<int>(get(kCursor + 28) >> 16); }
  void mark_reachable(int cx, int cy) { put(kGridRows + 264 * cx + 22 * cy + 21, 1, 1); }

  // Pointer events at guest-picture pixels.
  void hover(int x, int y) {
    PointerEvents e;
    e.moved = true;
    e.x = x;
    e.y = y;
    pointer_.handle_pointer(frame_, e);
  }
  void click(int x, int y, int button = 1, int clicks = 1) {
    PointerEvents e;
    e.clicked = true;
    e.click_x = x;
    e.click_y = y;
    e.button = button;
    e.clicks = clicks;
    pointer_.handle_pointer(frame_, e);
  }
  // One frame: the control's keys, then the game's answer to them.
  std::uint16_t step(std::uint16_t real_keys = kNeutral) {
    const std::uint16_t keys = pointer_.pointer_keys(frame_, real_keys, false, false);
    const auto held = static_cast<std::uint16_t>(~keys & 0x3FF);
    const auto fresh = static_cast<std::uint16_t>(held & ~held_);
    held_ = held;
    play_game(fresh);
    ++frame_;
    return keys;
  }
  // The game: each newly pressed direction moves the cursor one cell; A
  // in action 17 selects the unit on the cursor's cell, in action 18 sends
  // the selected unit to the cursor's cell.
  // A step takes the cursor one frame, while its moving byte is set.
  void play_game(std::uint16_t fresh) {
    keys_seen_.push_back(fresh);
    if (!game_moves_cursor_) {
      return;
    }
    const int x = cursor_x(), y = cursor_y();
    if (get(kCursor + 140, 1) != 0) {
      put(kCursor + 140, 0, 1);
      return;
    }
    const int dx = (fresh & kRight) ? 32 : (fresh & kLeft) ? -32 : 0;
    const int dy = (fresh & kDown) ? 32 : (fresh & kUp) ? -32 : 0;
    if (dx != 0 || dy != 0) {
      place(kCursor, x + dx, y + dy);
      put(kCursor + 140, 1, 1);
    }
    const int action = static_cast<int>(get(kCursor + 77, 1));
    if ((fresh & kA) != 0 && action == 17 && game_selects_) {
      for (const std::uint32_t unit : {kUnitA, kUnitB}) {
        if ((get(unit + 24) >> 21) == static_cast<std::uint32_t>(x / 32) &&
            (get(unit + 28) >> 21) == static_cast<std::uint32_t>(y / 32)) {
          put(kCursor + 96, unit);
          set_action(18);
        }
      }
    } else if ((fresh & kA) != 0 && action == 18) {
      place(get(kCursor + 96), x, y);
      put(kCursor + 96, 0);
      set_action(17);
    }
  }
  std::uint16_t run(int frames) {
    std::uint16_t all = 0;
    for (int i = 0; i < frames; ++i) {
      all = static_cast<std::uint16_t>(all | (~step() & 0x3FF));
    }
    return all;
  }

  test::TestMachine m_{cursor_load_rom(), minimal_bios_image()};
  PointerControl pointer_{memory()};
  std::uint64_t frame_ = 100;
  std::uint16_t held_ = 0;
  bool game_moves_cursor_ = true;
  bool game_selects_ = true;
  std::vector<std::uint16_t> keys_seen_;
};

// Camera (0, 32): cell (cx, cy) lies under picture pixel (32 cx + 16, 32 cy - 9).
int screen_x(int cx) { return cx * 32 + 16; }
int screen_y(int cy) { return cy * 32 - 9; }

TEST_F(PointerControlTest, AHoverWalksTheCursorToTheCellOnePressAtATime) {
  hover(screen_x(6), screen_y(5));
  ASSERT_EQ(pointer_.command().kind, kPointerWalk);
  EXPECT_FALSE(pointer_.command().confirm);
  run(20);
  EXPECT_EQ(cursor_x(), pixel_x(6));
  EXPECT_EQ(cursor_y(), pixel_y(5));
  EXPECT_EQ(pointer_.command().kind, kPointerNone) << "arrived: a hover only walks";
  int presses = 0;
  for (const std::uint16_t k : keys_seen_) {
    presses += k != 0;
  }
  EXPECT_EQ(presses, 3) << "three steps right and two down, both keys at once while both are needed";
}

TEST_F(PointerControlTest, ARealKeyCancelsTheCommandInThatFrameAndReachesTheGuest) {
  hover(screen_x(6), screen_y(3));
  step();
  ASSERT_EQ(pointer_.command().kind, kPointerWalk);
  EXPECT_EQ(pointer_.pointer_keys(frame_, 0x3FF & ~kB, false, false), 0x3FF & ~kB);
  EXPECT_EQ(pointer_.command().kind, kPointerNone);
  ++frame_;
  EXPECT_EQ(step(), kNeutral);
}

TEST_F(PointerControlTest, BlockedFramesAndAFrameGoingBackwardsCancel) {
  const struct {
    bool blocked;
    std::uint64_t frame_delta; // added to the frame of the next call
  } cases[] = {{true, 0}, {false, static_cast<std::uint64_t>(-5)}};
  for (const auto& c : cases) {
    hover(screen_x(6), screen_y(3));
    step();
    ASSERT_EQ(pointer_.command().kind, kPointerWalk);
    frame_ += c.frame_delta;
    EXPECT_EQ(pointer_.pointer_keys(frame_, kNeutral, c.blocked, false), kNeutral);
    EXPECT_EQ(pointer_.command().kind, kPointerNone);
    ++frame_;
  }
}

// The camera the picture shows (gliding behind the game's) places the
// pointer on the world; a change of it forgets the last hover.
TEST_F(PointerControlTest, TheDisplayedCameraReplacesTheGamesCamera) {
  const struct {
    bool set;
    double x, y;
    int cell_x, cell_y;
  } cases[] = {{false, 0, 0, 6, 3}, {true, 32, 32, 7, 3}, {true, 15.5, 64, 6, 4}, {false, 0, 0, 6, 3}};
  for (const auto& c : cases) {
    pointer_.set_displayed_camera(c.set, c.x, c.y);
    hover(screen_x(6), screen_y(3));
    EXPECT_EQ(pointer_.command().target, c.cell_x) << c.x;
    EXPECT_EQ(pointer_.command().second, c.cell_y) << c.y;
  }
  // A click on the last hover's pixel takes the hover's cell, unless the
  // camera shown changed in between.
  hover(screen_x(6), screen_y(3));
  put(0x03001BB0, 64); // the game's camera moves on
  click(screen_x(6), screen_y(3));
  EXPECT_EQ(pointer_.command().target, 6);
  pointer_.cancel(); // (a running click ignores hovers)
  hover(screen_x(6), screen_y(3));
  EXPECT_EQ(pointer_.command().target, 8);
  pointer_.set_displayed_camera(true, 0, 32);
  click(screen_x(6), screen_y(3));
  EXPECT_EQ(pointer_.command().target, 6);
}

// Clicks that press one key: two frames after the click, for four frames,
// then two neutral ones, and the command is done.
TEST_F(PointerControlTest, SingleKeyClicksPressTheirKeyForFourFrames) {
  constexpr std::uint16_t kSelect = 4, kStart = 8, kR = 256;
  const struct {
    std::uint32_t scene;
    int action; // the cursor's (30 with set-up phase 5: the hand-back)
    int button;
    std::uint16_t want;
  } cases[] = {
      {1, 30, 1, kA},     {1, 30, 3, kB},      {1, 22, 3, kB},      {1, 25, 2, kSelect}, {1, 22, 1, kA},
      {3, 17, 1, kA},     {3, 17, 2, kSelect}, {3, 17, 3, kB},      {3, 17, 4, kUp},     {3, 17, 5, kDown},
      {22, 17, 4, kLeft}, {22, 17, 5, kRight}, {29, 17, 1, kStart}, {1, 30, 4, kR},
  };
  put(0x03004898, 0x02010000); // scene data: player 0 in the ordinary turn
  put(0x02010000 + 375, 5, 1);
  for (const auto& c : cases) {
    put(0x03004840, c.scene);
    put(0x03004880, c.scene);
    set_action(c.action);
    frame_ += 10;
    click(120, 80, c.button);
    std::vector<std::uint16_t> keys;
    for (int i = 0; i < 9; ++i) {
      keys.push_back(
          static_cast<std::uint16_t>(~pointer_.pointer_keys(frame_++, kNeutral, false, false) & 0x3FF));
    }
    const std::vector<std::uint16_t> want = {0, 0, c.want, c.want, c.want, c.want, 0, 0, 0};
    EXPECT_EQ(keys, want) << "scene " << c.scene << " action " << c.action << " button " << c.button;
    EXPECT_EQ(pointer_.command().kind, kPointerNone);
  }
}

// Two units under the pointer: the one whose point 12 pixels above its
// feet lies nearest the pointer is taken, the first of equals.
TEST_F(PointerControlTest, OverlappingUnitsGiveTheOneNearestTwelvePixelsAbove) {
  const struct {
    int ax, ay, bx, by; // world positions of units A and B
    int wx, wy;         // the pointed world point
    std::uint32_t want;
  } cases[] = {
      {100, 100, 104, 100, 103, 88, kUnitB}, // B is nearer in x
      {100, 100, 100, 110, 100, 96, kUnitB}, // 12 above the feet: A's point 8, B's 2 away
      {100, 100, 100, 90, 100, 90, kUnitA},  // A's point 2, B's 12 away
      {100, 100, 102, 100, 101, 88, kUnitA}, // equally near: the first
      {100, 100, 140, 100, 100, 104, 0},     // below A's box (3 pixels at most)
  };
  for (const auto& c : cases) {
    place(kUnitA, c.ax, c.ay);
    place(kUnitB, c.bx, c.by);
    const auto found = pointer::unit_under(memory(), c.wx, c.wy);
    EXPECT_EQ(found.value_or(0), c.want) << c.wx << "," << c.wy;
  }
}

TEST_F(PointerControlTest, AClickOnAUnitSelectsItThenAClickOnACellSendsIt) {
  click(screen_x(5), screen_y(3) - 10); // on unit A
  ASSERT_EQ(pointer_.command().kind, kPointerWalk);
  EXPECT_TRUE(pointer_.picked().set);
  EXPECT_EQ(pointer_.picked().unit, kUnitA);
  std::uint32_t followed = 0;
  for (int i = 0; i < 30 && get(kCursor + 77, 1) != 18; ++i) {
    step();
    followed = followed != 0 ? followed : pointer_.take_follow_unit();
  }
  EXPECT_EQ(followed, kUnitA) << "named for the edge camera to follow";
  ASSERT_EQ(get(kCursor + 77, 1), 18u);
  EXPECT_EQ(get(kCursor + 96), kUnitA);
  run(4);
  EXPECT_EQ(pointer_.command().kind, kPointerNone);

  ++frame_;
  click(screen_x(6), screen_y(4));
  ASSERT_EQ(pointer_.command().kind, kPointerWalk);
  EXPECT_EQ(pointer_.command().action, 18);
  run(30);
  EXPECT_EQ(get(kUnitA + 24) >> 16, static_cast<std::uint32_t>(pixel_x(6)));
  EXPECT_EQ(get(kUnitA + 28) >> 16, static_cast<std::uint32_t>(pixel_y(4)));
  EXPECT_EQ(get(kCursor + 77, 1), 17u);
  EXPECT_EQ(pointer_.command().kind, kPointerNone);
}

// A unit the game will not select: A again while the action stays, for
// at most 24 frames after the first; then the command and the picked unit
// are given up.
TEST_F(PointerControlTest, AUnitTheGameWillNotSelectIsGivenUp) {
  game_selects_ = false;
  click(screen_x(5), screen_y(3) - 10);
  int a_presses = 0, frames = 0;
  while (pointer_.command().kind != kPointerNone && frames < 100) {
    step();
    a_presses += (keys_seen_.back() & kA) != 0;
    ++frames;
  }
  EXPECT_EQ(a_presses, 5) << "every 6 frames from the first, while 24 frames allow";
  EXPECT_FALSE(pointer_.picked().set);
  // Selected after all: a move near the picked unit changes nothing, one
  // away from it walks the cursor and forgets the unit.
  game_selects_ = true;
  frame_ += 10;
  click(screen_x(5), screen_y(3) - 10);
  for (int i = 0; i < 20 && pointer_.command().kind != kPointerNone; ++i) {
    step();
  }
  ASSERT_EQ(get(kCursor + 77, 1), 18u);
  ASSERT_TRUE(pointer_.picked().set);
  hover(screen_x(5) + 2, screen_y(3) - 8);
  EXPECT_EQ(pointer_.command().kind, kPointerNone);
  EXPECT_TRUE(pointer_.picked().set);
  hover(screen_x(2), screen_y(3));
  EXPECT_EQ(pointer_.command().kind, kPointerWalk);
  EXPECT_FALSE(pointer_.picked().set);
}

TEST_F(PointerControlTest, TheConfirmWaitsWhileTheGameTakesNoInput) {
  click(screen_x(4), screen_y(3)); // an empty cell next to the cursor
  put(0x03004230, 1, 1);           // input busy
  const std::uint16_t pressed = run(12);
  EXPECT_EQ(pressed & kA, 0);
  EXPECT_EQ(cursor_x(), pixel_x(4)) << "the walk itself goes on";
  put(0x03004230, 0, 1);
  EXPECT_NE(run(3) & kA, 0);
}

TEST_F(PointerControlTest, AWalkThatMovesNothingIsGivenUpAfterTwentyFourFrames) {
  game_moves_cursor_ = false;
  click(screen_x(6), screen_y(3));
  int frames = 0;
  while (pointer_.command().kind == kPointerWalk && frames < 100) {
    step();
    ++frames;
  }
  EXPECT_EQ(frames, 25) << "cancelled once more than 23 frames passed without a change";
}

TEST_F(PointerControlTest, AHoverLivesAtMostTwoHundredFortyFrames) {
  game_moves_cursor_ = false;
  put(kCursor + 140, 1, 1); // the cursor never settles
  hover(screen_x(6), screen_y(3));
  run(240);
  EXPECT_EQ(pointer_.command().kind, kPointerWalk);
  run(2);
  EXPECT_EQ(pointer_.command().kind, kPointerNone);
}

TEST_F(PointerControlTest, ASecondClickOnThePickedUnitSetsThePendingConfirmation) {
  click(screen_x(5), screen_y(3) - 10);
  step();
  const PointerControl::Command first = pointer_.command();
  click(screen_x(5) + 3, screen_y(3) - 7); // within 4 pixels
  EXPECT_TRUE(pointer_.pending_confirmation());
  EXPECT_EQ(pointer_.command().frame, first.frame) << "nothing else changes";
  // Selected, then walked back onto its own cell and confirmed there.
  run(40);
  EXPECT_FALSE(pointer_.pending_confirmation());
  std::uint16_t a_presses = 0;
  for (const std::uint16_t k : keys_seen_) {
    a_presses = static_cast<std::uint16_t>(a_presses + ((k & kA) != 0));
  }
  EXPECT_EQ(a_presses, 2) << "one to select, one on the unit's own cell";
  EXPECT_EQ(get(kCursor + 77, 1), 17u) << "the game took the second A";
}

TEST_F(PointerControlTest, HoversNearTheEdgesSetTheEdgeDirection) {
  const struct {
    bool expanded;
    int x, y;
    std::uint16_t want;
  } cases[] = {
      {false, 5, 80, kLeft},    {false, 234, 80, kRight}, {false, 120, 5, kUp},
      {false, 120, 154, kDown}, {false, 6, 153, 0},       {true, -35, 80, kLeft},
      {true, -34, 80, 0},       {true, 274, 80, kRight},  {true, 120, 164, kDown},
  };
  for (const auto& c : cases) {
    pointer_.set_view(c.expanded, 40, 10);
    put(0x03001BB0, 64); // the margins over the map too
    put(0x03001BB4, 64);
    hover(c.x, c.y);
    EXPECT_EQ(pointer_.edge_direction(), c.want) << c.expanded << " " << c.x << "," << c.y;
  }
}

// In unit cycling the wheel tries the four directions in turn until the
// cursor moves, starting from the one that worked last time.
TEST_F(PointerControlTest, TheWheelTriesAtMostFourDirectionsStartingFromTheLastThatWorked) {
  set_action(22);
  game_moves_cursor_ = false;
  click(120, 80, 5); // wheel down
  ASSERT_EQ(pointer_.command().kind, kPointerWheel);
  run(30);
  std::vector<std::uint16_t> tried;
  for (const std::uint16_t k : keys_seen_) {
    if (k != 0) {
      tried.push_back(k);
    }
  }
  EXPECT_EQ(tried, (std::vector<std::uint16_t>{kRight, kDown, kLeft, kUp}));
  EXPECT_EQ(pointer_.command().kind, kPointerNone);

  // Left works: the next wheel down starts there, a wheel up one
  // half-turn on.
  const struct {
    int button;
    std::vector<std::uint16_t> want;
  } rounds[] = {{5, {kRight, kDown, kLeft}}, {5, {kLeft}}, {4, {kRight}}};
  for (const auto& r : rounds) {
    keys_seen_.clear();
    place(kCursor, pixel_x(3), pixel_y(3));
    click(120, 80, r.button);
    for (int i = 0; i < 30; ++i) {
      // Only Left moves the cursor (in the first round), anything after that.
      const std::uint16_t keys = pointer_.pointer_keys(frame_, kNeutral, false, false);
      const auto held = static_cast<std::uint16_t>(~keys & 0x3FF);
      const auto fresh = static_cast<std::uint16_t>(held & ~held_);
      held_ = held;
      if (fresh != 0) {
        keys_seen_.push_back(fresh);
      }
      if ((fresh & kLeft) != 0 || (&r != &rounds[0] && fresh != 0)) {
        place(kCursor, cursor_x() - 32, cursor_y());
      }
      ++frame_;
    }
    EXPECT_EQ(keys_seen_, r.want) << "wheel " << r.button;
  }
}

// The direct move in the expanded view: the cursor routine's own loads of
// the cursor's position read as standing next to a reachable target, so
// one press of Right lands the cursor there.
TEST_F(PointerControlTest, TheDirectMoveAnswersTheCursorRoutinesTwoLoads) {
  pointer_.set_view(true, 40, 10);
  pointer_.set_enabled(true);
  put(0x03001BB4, 64);
  set_action(18);
  put(kCursor + 96, kUnitA); // unit A (cell 5, 3) selected
  put(0x03004910, 5, 1);
  put(0x03004911, 3, 1);
  mark_reachable(7, 4);
  const auto guest_loads = [&] {
    armv4t::g_cpu.R[0] = kCursor;
    armv4t::g_cpu.R[1] = armv4t::g_cpu.R[2] = 0;
    armv4t::g_cpu.R[15] = 0x08011DDA;
    armv4t::g_cpu.cpsr = armv4t::kModeSystem | armv4t::CPSR_T_BIT;
    for (int i = 0; i < 4; ++i) {
      machine_step();
    }
    return std::pair<std::uint32_t, std::uint32_t>{armv4t::g_cpu.R[1], armv4t::g_cpu.R[2]};
  };
  const struct {
    int cx, cy;
    bool holds;
    std::uint32_t x, y; // what the loads read
  } cases[] = {
      {7, 4, true, 6 * 32 + 16, 4 * 32 + 23}, // reachable
      {8, 4, false, 112, 119},                // not marked
      {5, 3, false, 112, 119},                // the unit's own cell
  };
  for (const auto& c : cases) {
    click(c.cx * 32 + 16, c.cy * 32 + 23 - 64 - 12);
    ASSERT_EQ(pointer_.command().kind, kPointerWalk);
    EXPECT_EQ(pointer_.direct_move_holds(), c.holds) << c.cx;
    EXPECT_EQ(guest_loads(), std::make_pair(c.x, c.y)) << c.cx;
    if (c.holds) {
      ++frame_;
      ++frame_;
      EXPECT_EQ(pointer_.pointer_keys(frame_, kNeutral, false, false), 0x3FF & ~kRight);
    }
  }
  mark_reachable(0, 4);
  put(0x03004910, 1, 1);
  click(16, 4 * 32 + 23 - 64 - 12);
  EXPECT_EQ(guest_loads(), std::make_pair(48u, 4u * 32 + 23)) << "column 0: from the right";
  frame_ += 2;
  EXPECT_EQ(pointer_.pointer_keys(frame_, kNeutral, false, false), 0x3FF & ~kLeft);

  pointer_.set_enabled(false);
  click(7 * 32 + 16, 4 * 32 + 23 - 64 - 12);
  EXPECT_EQ(guest_loads(), std::make_pair(112u, 119u)) << "with the mouse off the loads read memory";

  // A full hook chain leaves no direct move: the walk presses the keys
  // the cursor's real position asks for.
  const auto other = [](std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t*) {
    return 0;
  };
  int added = 0;
  while (gba::add_bus_read_hook(other)) {
    ++added;
  }
  pointer_.set_enabled(true);
  click(7 * 32 + 16, 4 * 32 + 23 - 64 - 12);
  EXPECT_FALSE(pointer_.direct_move_holds());
  frame_ += 2;
  EXPECT_EQ(pointer_.pointer_keys(frame_, kNeutral, false, false), 0x3FF & ~(kRight | kDown));
  pointer_.set_enabled(false);
  for (int i = 0; i < added; ++i) {
    gba::remove_bus_read_hook(other);
  }
}

} // namespace
} // namespace velmora

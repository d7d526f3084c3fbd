// The edge camera on the running fixture game: in situation 15 the game's
// camera routine centres the camera on the cursor, loading its position at
// the two addresses the edge camera answers, so what the guest shows is
// steered through real guest loads.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

// Set for pressed here; run_frames inverts it.
constexpr std::uint16_t kR = 0x100;
constexpr std::uint32_t kCursor = 0x02000000;
constexpr std::uint32_t kCameraX = 0x03001BB0, kCameraY = 0x03001BB4;
// The first word holds the address of the actor the camera follows; +4 and +8 hold the camera's x
// and y reference in 16.16 fixed point, so y 32 is stored as 32 << 16.
constexpr std::uint32_t kFollow = 0x030015B0;

// Runs the fixture game and lets the host's edge camera act between guest frames. A test that
// steers calls enter_situation_15 first, then point_at, which also turns the steering on.
class CameraFixture : public ::testing::Test {
protected:
  CameraFixture() { layer_.set_expanded_view(true); }

  std::uint32_t guest(std::uint32_t address) { return read_guest(live_, address, 4); }
  std::int32_t guest_camera_x() { return static_cast<std::int32_t>(guest(kCameraX)); }
  std::int32_t guest_camera_y() { return static_cast<std::int32_t>(guest(kCameraY)); }
  // Writes `width` bytes, lowest first, straight into guest memory. A width of 1 or 2 leaves the
  // neighbouring bytes alone, which the flag cases rely on.
  void poke(std::uint32_t address, std::uint32_t value, int width = 4) {
    std::uint8_t* base = address >= 0x03000000 ? m_.bus->iwram() + (address - 0x03000000)
                                               : m_.bus->ewram() + (address - 0x02000000);
    for (int i = 0; i < width; ++i) {
      base[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }

  // Guest frames, each followed by the host's update of the edge camera
  // (while `steering`), as the frame loop runs it.
  void run_frames(int frames, std::uint16_t keys = 0) {
    // The key register is active low over ten bits: R alone (0x100) becomes 0x2FF, no key 0x3FF.
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    for (int i = 0; i < frames; ++i) {
      // Counting VBlank starts, not machine steps, keeps the loop at one picture per pass, however
      // far the last slice of 20000 runs on.
      const std::uint64_t target = g_runtime_clock.vblank_starts + 1;
      while (g_runtime_clock.vblank_starts < target) {
        machine_run(20000);
      }
      if (steering_) {
        // The update comes after the guest's frame, so a new position reaches the guest through
        // the loads of its next frame.
        camera().update(m_.ppu.frame_counter());
      }
    }
  }
  // From the first situation on to the pointer's battlefield (15).
  void enter_situation_15() {
    run_frames(20);
    for (int i = 0; i < 15; ++i) {
      // Each press needs a frame with R down and one with it up, or the game would see one long
      // press instead of fifteen.
      run_frames(1, kR);
      run_frames(1);
    }
    run_frames(2);
    ASSERT_EQ(guest(0x0300000C), 15u);
  }
  // The pointer resting at guest-picture pixel (x, y) with the expanded
  // view's margins, at the largest speed.
  void point_at(int x, int y) {
    // With these margins the pointer's range is x -40..279 and y -10..169.
    camera().set_view(true, 40, 10);
    camera().set_edge_speed(6);
    camera().pointer(x, y);
    steering_ = true;
  }
  EdgeCamera& camera() { return layer_.edge_camera(); }

  // The order of these members matters: live_ takes pointers from m_, and layer_ is built from
  // both.
  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  GuestMemory live_{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                    static_cast<std::uint32_t>(fixture_game.size())};
  GameLayer layer_{live_, m_.ppu};
  bool steering_ = false;
};

TEST_F(CameraFixture, TheGamesCameraRoutineCentresOnTheCursor) {
  enter_situation_15();
  EXPECT_EQ(guest(kFollow), kCursor) << "the camera follows the cursor";
  EXPECT_EQ(read_guest(live_, kCursor + 77, 1), 17u);
  // The cursor at (120, 90): the camera at the game's left and top limits.
  EXPECT_EQ(guest_camera_x(), 0);
  // 90 - 93 is -3, which the game raises to its top limit of 32.
  EXPECT_EQ(guest_camera_y(), 32);
  EXPECT_EQ(guest(kFollow + 4), 0u);
  EXPECT_EQ(guest(kFollow + 8), 32u << 16);
  poke(kCursor + 24, 300 << 16);
  poke(kCursor + 28, 200 << 16);
  run_frames(1);
  // The routine subtracts 120 from the cursor's x and 93 from its y: 300 - 120 = 180, 200 - 93 =
  // 107.
  EXPECT_EQ(guest_camera_x(), 180);
  EXPECT_EQ(guest_camera_y(), 107);
  poke(kCursor + 24, 500 << 16);
  poke(kCursor + 28, 380 << 16);
  run_frames(1);
  // Unclamped this would be 380, and y 287.
  EXPECT_EQ(guest_camera_x(), 271) << "clamped to the game's range";
  EXPECT_EQ(guest_camera_y(), 159);
  camera().pointer(120, 80);
  // Called by hand because steering_ is still false here.
  camera().update(m_.ppu.frame_counter());
  EXPECT_TRUE(camera().initialised()) << "everything the edge camera needs holds in situation 15";
  EXPECT_TRUE(camera().panning_possible());
}

TEST_F(CameraFixture, TheEdgeCameraSteersTheGameThroughItsLoads) {
  enter_situation_15();
  // Kept for the end of the test: steering changes what the loads return, not the cursor in
  // memory.
  const std::uint32_t cursor_x = guest(kCursor + 24), cursor_y = guest(kCursor + 28);
  point_at(279, 80); // the right edge
  run_frames(1);
  ASSERT_TRUE(camera().initialised());
  EXPECT_EQ(camera().camera_x(), 40) << "taken into the expanded view's range at once";
  EXPECT_EQ(camera().camera_y(), 42);
  run_frames(1);
  EXPECT_EQ(guest_camera_x(), 40) << "the game's routine settles there in its next frame";
  int last = guest_camera_x();
  // From 40 to 231 is 191 pixels, 32 frames at speed 6, so 40 frames reach the limit and then show
  // the camera staying there.
  for (int i = 0; i < 40; ++i) {
    run_frames(1);
    EXPECT_GE(guest_camera_x(), last);
    EXPECT_LE(guest_camera_x() - last, 6) << "at most the speed a frame (frame " << i << ")";
    last = guest_camera_x();
  }
  EXPECT_TRUE(camera().initialised()) << "the jump into the range is not taken for the game's";
  EXPECT_EQ(camera().camera_x(), 231) << "40 pixels from the right limit (271)";
  EXPECT_EQ(guest_camera_x(), 231);
  EXPECT_EQ(guest_camera_y(), 42);
  EXPECT_EQ(static_cast<std::int32_t>(guest(kFollow + 4)) >> 16, 231);

  camera().pointer(120, -10); // the top edge
  run_frames(3);
  EXPECT_EQ(guest_camera_y(), 42) << "10 pixels inside the top limit (32)";
  camera().pointer(-40, 169); // the bottom-left corner
  // The longer way is again x, 191 pixels in 32 frames; y needs 107 pixels, 18 frames.
  run_frames(40);
  EXPECT_EQ(guest_camera_x(), 40) << "40 pixels from the left limit";
  EXPECT_EQ(guest_camera_y(), 149) << "10 pixels inside the bottom limit (159)";
  EXPECT_EQ(guest(kCursor + 24), cursor_x) << "the cursor itself never moved";
  EXPECT_EQ(guest(kCursor + 28), cursor_y);
}

TEST_F(CameraFixture, TheGameTakingTheCameraHandsItBack) {
  struct Case {
    const char* what;
    std::uint32_t address, value;
    int width;
  };
  // In ten frames at speed 6 the camera gets no further than x 100, so a reference of 200 is far
  // beyond the 14 pixels tolerated at that speed.
  const Case cases[] = {
      {"the game's reference jumps", kFollow + 4, 200u << 16, 4},
      {"the game locks the camera", 0x03003724, 1, 1},
      {"the follow record is busy", kFollow + 0x38, 1, 2},
      {"a view flag blocks it", 0x030047F8, 0x10, 2},
  };
  enter_situation_15();
  for (const Case& c : cases) {
    point_at(279, 80);
    run_frames(10);
    ASSERT_TRUE(camera().initialised()) << c.what;
    ASSERT_GT(guest_camera_x(), 40) << c.what;
    poke(c.address, c.value, c.width);
    run_frames(1);
    EXPECT_FALSE(camera().initialised()) << c.what;
    // The flags go back to 0 for the next case. The reference keeps whatever the game's routine
    // has made of it by now, since the game maintains that word itself.
    poke(c.address, c.address == kFollow + 4 ? guest(kFollow + 4) : 0, c.width);
    // Without this the host's next update could take the camera again before the game has centred
    // on its cursor. point_at turns it back on for the next case.
    steering_ = false;
    run_frames(2);
    EXPECT_EQ(guest_camera_x(), 0) << c.what << ": the game centres on its cursor again";
    EXPECT_EQ(guest_camera_y(), 32) << c.what;
  }
}

} // namespace
} // namespace velmora

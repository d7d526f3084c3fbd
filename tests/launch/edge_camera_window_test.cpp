// The edge camera in a real window on the fixture game: the pointer's
// motion reaches the window as an event, the frame loop hands its positions to the edge
// camera, and the game's camera routine pans the battlefield while the
// pointer rests at an edge, stopping 40 pixels from the side limits with
// the expanded view.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "demo_machine.hpp"
#include "game/game_layer.hpp"
#include "host/host_input.hpp"
#include "launch/frame_loop.hpp"
#include "private_display.hpp"
#include "ui/settings_file.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kCameraXOffset = 0x1BB0; // in IWRAM
constexpr std::uint32_t kSituationOffset = 0x000C;

std::int32_t iwram_word(const Machine& machine, std::uint32_t offset) {
  const std::uint8_t* p = const_cast<Machine&>(machine).bus().iwram() + offset;
  return static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

// The pointer's motion as the window receives it.
void move_pointer(SDL_Window* window, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = SDL_GetWindowID(window);
  event.motion.x = x;
  event.motion.y = y;
  SDL_PushEvent(&event);
}

TEST(EdgeCameraWindow, PansWhileThePointerRestsAtAnEdge) {
  if (std::getenv("DISPLAY") == nullptr) {
    GTEST_SKIP() << "no X display";
  }
  test::PrivateDisplay display; // the pointer is ours alone
  ASSERT_TRUE(display.ready()) << "Xvfb did not start";
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  test::DemoMachine fixture;
  ASSERT_TRUE(fixture.boot(TESSALY_FIXTURE_ROM));
  Machine& machine = fixture.machine;
  HostDevices host;
  HostWindowOptions shape;
  shape.title = "edge camera test";
  shape.scale = 2;
  ASSERT_TRUE(host.open(shape));
  GameLayer layer(GuestMemory{machine.bus().iwram(), machine.bus().ewram(), fixture.rom.data(),
                              static_cast<std::uint32_t>(fixture.rom.size())},
                  machine.ppu());
  layer.set_expanded_view(true);
  SettingsRecord settings; // mouse and edge camera on
  settings.edge_speed = 6;
  HostInput input(default_input_config(true, 4), host.window);

  // Situation 15 (R on alternate frames), then the pointer at the right
  // edge of the picture, then at its left edge.
  std::vector<std::int32_t> camera_x;
  std::int64_t fake_now = 0;
  FrameLoopHooks hooks;
  hooks.pacer_clock = PacerClock{[&] { return fake_now; }, [&](std::int64_t ns) { fake_now += ns; },
                                 [&] { fake_now += 1000; }};
  hooks.poll_input = [&] {
    HostInputFrame in = input.poll_input();
    const std::uint64_t frame = machine.ppu().frame_counter();
    if (frame >= 20 && frame < 50 && frame % 2 == 0) {
      in.keyinput &= static_cast<std::uint16_t>(~0x100u);
    }
    return in;
  };
  hooks.after_frame = [&](std::uint64_t frames, std::uint64_t&) {
    camera_x.push_back(iwram_word(machine, kCameraXOffset));
    const PresentLayout& at = host.window.layout();
    if (frames == 60 || frames == 110) {
      const int x = frames == 60 ? at.x + at.w - 2 : at.x + 1;
      move_pointer(host.window.window(), x, at.y + at.h / 2);
    }
  };
  hooks.game_layer = &layer;
  hooks.expanded_view = &layer.view();
  hooks.settings = &settings;
  LaunchOptions options = fixture.options;
  options.frames_given = true;
  options.frames = 165;
  run_frame_loop(machine, options, host, default_input_config(true, 4), FrameLoopSettings{}, hooks);
  host.close();

  ASSERT_EQ(iwram_word(machine, kSituationOffset), 15);
  ASSERT_GE(camera_x.size(), 160u);
  EXPECT_EQ(camera_x[58], 0) << "the game's own camera, centred on its cursor";
  for (std::size_t f = 62; f < camera_x.size(); ++f) {
    EXPECT_LE(std::abs(camera_x[f] - camera_x[f - 1]), f < 112 ? 40 : 6) << "frame " << f;
  }
  EXPECT_EQ(camera_x[105], 231) << "40 pixels from the right limit (271)";
  EXPECT_EQ(camera_x.back(), 40) << "40 pixels from the left limit";
  EXPECT_LT(camera_x[130], 231) << "it pans, not jumps";
  EXPECT_GT(camera_x[130], 40);
}

} // namespace
} // namespace velmora

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "captured_output.hpp"
#include "host/host_devices.hpp"

namespace velmora {
namespace {

// A real window needs a display; the test command provides one with Xvfb.
class HostWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    // Read-back after a present needs a back buffer that survives it: GL
    // leaves it undefined, the software renderer keeps it.
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  // SDL video stays up between tests, as it would in the program.
  void TearDown() override { window.shutdown(); }

  static HostWindowOptions sized(int scale, int width = 240, int height = 160) {
    HostWindowOptions options;
    options.scale = scale;
    options.width = width;
    options.height = height;
    return options;
  }

  bool open(HostWindowOptions options) {
    options.title = "host window test";
    return window.create(options);
  }

  // The RGB of one pixel of the presented target.
  std::array<int, 3> pixel_at(int x, int y) {
    std::uint32_t argb = 0;
    const SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(window.renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &argb, 4), 0)
        << SDL_GetError();
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
  }

  static std::vector<std::uint8_t> solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < frame.size(); i += 3) {
      frame[i] = r;
      frame[i + 1] = g;
      frame[i + 2] = b;
    }
    return frame;
  }

  // Present without flipping, so the read-back sees what was just drawn.
  void draw(const std::vector<std::uint8_t>& frame, std::int64_t sequence) {
    window.present(frame.data(), sequence);
  }

  // Only the window is opened; the audio output beside it takes settings
  // without a device.
  HostDevices host;
  HostWindow& window = host.window;
};

TEST_F(HostWindowTest, NativeViewLetterboxesWithTheClearColour) {
  ASSERT_TRUE(open(sized(3)));
  EXPECT_EQ(active_host_window(), &window);
  SDL_SetWindowSize(window.window(), 1280, 720);
  SDL_PumpEvents();
  draw(solid(240, 160, 200, 100, 50), -1);
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(window.renderer(), &w, &h);
  ASSERT_EQ(w, 1280);
  ASSERT_EQ(h, 720);
  // 720 high holds a 1080 x 720 picture: bars of 100 at each side.
  SDL_RenderSetLogicalSize(window.renderer(), 0, 0);
  SDL_RenderSetViewport(window.renderer(), nullptr);
  const auto bar = pixel_at(20, 360);
  const auto picture = pixel_at(640, 360);
  EXPECT_EQ(bar, (std::array<int, 3>{7, 11, 20}));
  EXPECT_EQ(picture, (std::array<int, 3>{200, 100, 50}));
  EXPECT_EQ(window.layout().x, 100);
  EXPECT_EQ(window.layout().w, 1080);
}

TEST_F(HostWindowTest, ConsecutiveFramesBlendAndAGapDoesNot) {
  ASSERT_TRUE(open(sized(1)));
  draw(solid(240, 160, 100, 0, 255), 10);
  draw(solid(240, 160, 201, 50, 0), 11);
  EXPECT_EQ(pixel_at(120, 80), (std::array<int, 3>{151, 25, 128}));
  draw(solid(240, 160, 10, 20, 30), 13);
  EXPECT_EQ(pixel_at(120, 80), (std::array<int, 3>{10, 20, 30}));
}

TEST_F(HostWindowTest, ScreenColourTableTreatsEveryPixel) {
  auto options = sized(1);
  options.screen = "classic";
  ASSERT_TRUE(open(options));
  const auto table = ScreenColourTable::build(ScreenMode::Classic);
  const auto& expected = table->at(31, 0, 0);
  draw(solid(240, 160, 255, 0, 0), -1);
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{expected[0], expected[1], expected[2]}));
}

TEST_F(HostWindowTest, UnknownScreenWordLeavesRaw) {
  auto options = sized(1);
  options.screen = "Raw";
  ASSERT_TRUE(open(options));
  draw(solid(240, 160, 255, 0, 0), -1);
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(HostWindowTest, SharpScalerRendersThroughAnIntegerTarget) {
  auto options = sized(1);
  options.sharp_filter = true;
  options.adaptive = true;
  ASSERT_TRUE(open(options));
  SDL_SetWindowSize(window.window(), 1100, 800);
  SDL_PumpEvents();
  draw(solid(240, 160, 40, 80, 120), -1);
  // 1100 x 800 holds 1100 x 733 at no exact scale; F = min(733/160, 1100/240) = 4.
  EXPECT_EQ(window.layout().integer_scale, 0);
  EXPECT_EQ(window.sharp_target_size(), (std::pair<int, int>{960, 640}));
  EXPECT_EQ(pixel_at(550, 400), (std::array<int, 3>{40, 80, 120}));
  EXPECT_EQ(pixel_at(550, 10), (std::array<int, 3>{7, 11, 20}));
}

TEST_F(HostWindowTest, ExpandedFrameKeepsItsAspectInSteps) {
  ASSERT_TRUE(open(sized(1, 320, 180)));
  SDL_SetWindowSize(window.window(), 1000, 700);
  SDL_PumpEvents();
  draw(solid(320, 180, 1, 2, 3), -1);
  const auto& l = window.layout();
  EXPECT_EQ((std::array<int, 5>{l.x, l.y, l.w, l.h, l.integer_scale}),
            (std::array<int, 5>{4, 71, 992, 558, 0}));
  EXPECT_EQ(pixel_at(2, 350), (std::array<int, 3>{7, 11, 20}));
  EXPECT_EQ(pixel_at(500, 350), (std::array<int, 3>{1, 2, 3}));
}

TEST_F(HostWindowTest, ResizeFrameSwitchesTheTextureSize) {
  auto options = sized(1);
  options.adaptive = true;
  ASSERT_TRUE(open(options));
  ASSERT_TRUE(window.resize_frame(300, 200));
  EXPECT_EQ(window.frame_width(), 300);
  draw(solid(300, 200, 9, 9, 9), -1);
  EXPECT_EQ(pixel_at(120, 80), (std::array<int, 3>{9, 9, 9}));
  EXPECT_FALSE(window.resize_frame(0, 10));
}

// The title is plain ASCII whatever it was given, and so is the read-out
// of the guest's frames per second, counted on the window's clock.
TEST_F(HostWindowTest, TheFpsTitleIsPlainAscii) {
  HostWindowOptions options = sized(1);
  options.title = "Game \xE2\x80\x94 Caf\xC3\xA9";
  ASSERT_TRUE(window.create(options));
  std::uint64_t now = 1'000'000'000;
  window.set_clock([&now] { return now; });
  window.set_fps_in_title(true);
  for (int i = 0; i < 25; ++i) { // half a second at 50 frames per second
    now += 20'000'000;
    draw(solid(240, 160, 1, 2, 3), i);
  }
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window.window())), "Game - Caf? - 50.0 fps");
  // Fast-forward: one image every fourth guest frame, read as guest speed.
  window.set_title_speed(false, 4);
  for (int i = 0; i < 25; ++i) {
    now += 20'000'000;
    draw(solid(240, 160, 1, 2, 3), 24 + 4 * (i + 1));
  }
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window.window())), "Game - Caf? - 200.0 fps x4");
  // Paused: the same image again and again is no speed.
  window.set_title_speed(true, 1);
  for (int i = 0; i < 42; ++i) {
    now += 12'000'000;
    draw(solid(240, 160, 1, 2, 3), 124);
  }
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window.window())), "Game - Caf? - paused");
  window.set_title_speed(false, 1);
  for (int i = 0; i < 25; ++i) { // a jump (a loaded state) counts for nothing
    now += 20'000'000;
    draw(solid(240, 160, 1, 2, 3), i == 0 ? 5000 : 5000 + i);
  }
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window.window())), "Game - Caf? - 48.0 fps");
  window.set_fps_in_title(false);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(window.window())), "Game - Caf?");
}

// A scale too large for the display opens the largest window that fits,
// and says so.
TEST_F(HostWindowTest, AScaleTooLargeForTheDisplayIsReduced) {
  SDL_Rect usable{};
  ASSERT_TRUE(open(sized(1)));
  ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0) << SDL_GetError();
  window.shutdown();
  const auto opened = test::capture_output([&] { return open(sized(16)) ? 1 : 0; });
  ASSERT_EQ(opened.result, 1);
  const int fits = std::min(usable.w / 240, usable.h / 160);
  int w = 0, h = 0;
  SDL_GetWindowSize(window.window(), &w, &h);
  EXPECT_EQ(w, 240 * fits);
  EXPECT_EQ(h, 160 * fits);
  EXPECT_NE(opened.err.find("host_window: scale 16 does not fit the display's " + std::to_string(usable.w) +
                            "x" + std::to_string(usable.h) + "; using scale " + std::to_string(fits) + "\n"),
            std::string::npos)
      << opened.err;
}

TEST(WindowScale, FitsTheDisplay) {
  const struct {
    int requested, frame_w, frame_h, display_w, display_h, expected;
  } cases[] = {
      {16, 240, 160, 1920, 1080, 6}, // height decides
      {3, 240, 160, 1920, 1080, 3},  // fits: unchanged
      {8, 320, 180, 3840, 2160, 8},  // exactly the display
      {4, 320, 180, 300, 200, 1},    // never below 1
      {0, 240, 160, 1920, 1080, 1},  // below 1 counts as 1
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fitting_window_scale(c.requested, c.frame_w, c.frame_h, c.display_w, c.display_h), c.expected)
        << c.requested << " " << c.frame_w << "x" << c.frame_h;
  }
}

TEST_F(HostWindowTest, PresentationRateGateSkipsEarlyImages) {
  HostWindowOptions options = sized(1);
  options.switches.presentation_hz = 60;
  ASSERT_TRUE(open(options));
  std::uint64_t now = 1'000'000'000;
  window.set_clock([&now] { return now; });
  EXPECT_EQ(window.presentation_period(), 16'666'666u);
  // Without settings the rate is not enforced.
  draw(solid(240, 160, 10, 10, 10), -1);
  draw(solid(240, 160, 20, 20, 20), -1);
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{20, 20, 20}));

  PresentationSettings settings;
  settings.camera_smoothing = true;
  settings.presentation_hz = 60;
  window.apply_settings(settings);
  now += 20'000'000; // past the deadline the earlier presents set
  draw(solid(240, 160, 50, 50, 50), -1);
  now += 1'000'000;
  draw(solid(240, 160, 90, 90, 90), 7); // within the same 1/60 s: not drawn
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{50, 50, 50}));
  now += 10'000'000;
  window.present_again(); // still early
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{50, 50, 50}));
  draw(solid(240, 160, 70, 70, 70), 7); // the same frame handed over again is not taken
  now += 6'000'000;
  window.present_again(); // the image that came early is shown at its deadline
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{90, 90, 90}));
  draw(solid(240, 160, 60, 60, 60), -1);
  window.present_again(); // nothing waits and nothing moves: no present
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{90, 90, 90}));

  settings.camera_smoothing = false; // no target rate
  window.apply_settings(settings);
  EXPECT_EQ(window.presentation_period(), 0u);
  draw(solid(240, 160, 90, 90, 90), -1);
  EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{90, 90, 90}));
}

TEST_F(HostWindowTest, SettingsSwitchFilteringBlendingVolumeAndTitle) {
  HostWindowOptions options = sized(2);
  options.sharp_filter = true;
  ASSERT_TRUE(open(options));
  PresentationSettings settings;
  settings.smooth = true;
  settings.blend = false;
  settings.volume = 70;
  settings.fps = true;
  apply_player_settings(host, settings);
  EXPECT_TRUE(window.linear_filtering());
  EXPECT_FALSE(window.blending());
  EXPECT_EQ(host.audio.volume(), 70);
  EXPECT_TRUE(window.fps_in_title());
  settings.mute = true;
  settings.fps = false;
  apply_player_settings(host, settings);
  EXPECT_EQ(host.audio.volume(), 0);
  EXPECT_STREQ(SDL_GetWindowTitle(window.window()), "host window test");
}

TEST_F(HostWindowTest, ExpandedViewSwitchesTextureAndMargins) {
  ASSERT_TRUE(open(sized(2)));
  ASSERT_TRUE(window.set_expanded_view(true, 40, 10, 7));
  EXPECT_EQ(window.frame_width(), 320);
  EXPECT_EQ(window.frame_height(), 180);
  EXPECT_TRUE(window.expanded());
  const auto m = window.margins();
  EXPECT_EQ((std::array<int, 4>{m.left, m.right, m.top, m.bottom}), (std::array<int, 4>{40, 40, 10, 10}));
  draw(solid(320, 180, 30, 60, 90), -1);
  // 320 x 180 in a 480 x 320 window: 16:9 steps of 20 x (24 x 13.5)... the
  // exact-aspect layout is 480 x 270 at y = 25.
  EXPECT_EQ(window.layout(), (PresentLayout{0, 25, 480, 270, 0}));
  EXPECT_EQ(pixel_at(240, 160), (std::array<int, 3>{30, 60, 90}));
  EXPECT_EQ(pixel_at(240, 5), (std::array<int, 3>{7, 11, 20}));

  ASSERT_TRUE(window.set_expanded_view(false, 0, 0, -1));
  EXPECT_EQ(window.frame_width(), 240);
  EXPECT_FALSE(window.expanded());
  EXPECT_EQ(window.margins().right, 0);
}

// Canvas images of the camera test: the base's red channel is the world
// column it shows, so a read-back tells where the camera was drawn; the HUD
// is a yellow box in the top-left corner.
struct CameraImages {
  std::vector<std::uint8_t> base, composed, mask;
  explicit CameraImages(int origin_x) : base(320 * 180 * 3), composed(320 * 180 * 3), mask(320 * 180) {
    for (int y = 0; y < 180; ++y) {
      for (int x = 0; x < 320; ++x) {
        const auto i = static_cast<std::size_t>(y * 320 + x);
        const bool hud = x < 20 && y < 10;
        base[3 * i] = static_cast<std::uint8_t>(origin_x + x);
        base[3 * i + 2] = 0x40;
        mask[i] = hud ? 1 : 0;
        composed[3 * i] = hud ? 255 : base[3 * i];
        composed[3 * i + 1] = hud ? 255 : 0;
        composed[3 * i + 2] = hud ? 0 : 0x40;
      }
    }
  }
  CameraSubmission submission(std::uint64_t frame, int origin_x, std::uint32_t blocked = 0) const {
    CameraSubmission s;
    s.frame = frame;
    s.source = 1;
    s.origin_x = origin_x;
    s.origin_y = 40;
    s.blocked = blocked;
    s.composed = composed.data();
    if (blocked == 0) {
      s.base = base.data();
      s.hud_mask = mask.data();
    }
    return s;
  }
};

TEST_F(HostWindowTest, CameraLayersGlideTheTerrainUnderAFixedHud) {
  ASSERT_TRUE(open(sized(1, 320, 180)));
  constexpr std::int64_t kT = 16742706;
  const SDL_Rect whole{0, 0, 320, 180};
  const CameraImages first(100), second(108);
  CameraLayers camera;
  camera.prepare(window.renderer(), first.submission(1, 100), 0);
  EXPECT_FALSE(camera.draw(window.renderer(), whole, 0)); // the first frame has no lag
  camera.prepare(window.renderer(), second.submission(2, 108), kT);

  struct Case {
    std::int64_t at;
    int world_at_50; // the world column drawn at canvas column 50
  };
  for (const Case c : {Case{kT, 150}, Case{kT + kT / 2, 154}}) {
    SCOPED_TRACE(c.at);
    SDL_RenderClear(window.renderer());
    ASSERT_TRUE(camera.draw(window.renderer(), whole, c.at));
    EXPECT_EQ(pixel_at(50, 100)[0], c.world_at_50);
    // The strip the shifted image leaves is the earlier frame's terrain at
    // its own place, not the new frame's.
    EXPECT_EQ(pixel_at(2, 100)[0], c.world_at_50 - 48);
    EXPECT_EQ(pixel_at(5, 5), (std::array<int, 3>{255, 255, 0})); // the HUD does not move
  }
  EXPECT_FALSE(camera.draw(window.renderer(), whole, 2 * kT)); // arrived
  EXPECT_EQ(camera.trace().reason, "6");

  // The same frame handed over again (a pause) keeps the history.
  camera.prepare(window.renderer(), second.submission(2, 108), 2 * kT);
  EXPECT_EQ(camera.presenter().history_depth(), 1);
  // A frame that cannot be layered (a combat scene) is drawn as it is.
  camera.prepare(window.renderer(), second.submission(3, 116, 4), 2 * kT);
  EXPECT_FALSE(camera.draw(window.renderer(), whole, 2 * kT));
  EXPECT_TRUE(camera.trace().blocked);
  EXPECT_FALSE(camera.trace().available);
  EXPECT_EQ(camera.upload_errors(), 0u);
}

// The walking unit: a 4 x 4 red box whose top-left pixel is covered by a
// green tree. Two pixels on, the unit is drawn behind its new place while
// the tree stays where the terrain has it.
TEST_F(HostWindowTest, CameraLayersGlideTheWalkingUnit) {
  ASSERT_TRUE(open(sized(1, 320, 180)));
  constexpr std::int64_t kT = 16742706;
  const SDL_Rect whole{0, 0, 320, 180};
  const CameraImages images(100);
  std::vector<std::uint32_t> pixels(16, 0xFFFF0000u), above(16, 0);
  pixels[0] = 0;
  above[0] = 0xFF00FF00u;
  CameraUnit unit{7, 200, 120, 100, 80, 4, 4, images.base.data(), pixels.data(), above.data()};
  CameraLayers camera;
  CameraSubmission first = images.submission(1, 100);
  first.unit = &unit;
  camera.prepare(window.renderer(), first, 0);
  unit.world_x = 202;
  unit.box_x = 102;
  CameraSubmission second = images.submission(2, 100);
  second.unit = &unit;
  camera.prepare(window.renderer(), second, kT);

  SDL_RenderClear(window.renderer());
  ASSERT_TRUE(camera.draw(window.renderer(), whole, kT));
  EXPECT_EQ(pixel_at(101, 81), (std::array<int, 3>{255, 0, 0})); // where the unit was
  EXPECT_EQ(pixel_at(104, 81)[2], 0x40);                         // its new right edge: not yet
  EXPECT_EQ(pixel_at(102, 80), (std::array<int, 3>{0, 255, 0})); // the tree at its place
  EXPECT_EQ(camera.trace().unit_layer, 1);
  EXPECT_EQ(camera.trace().unit_dx, -2);
}

// Through the window with a screen colour mode: the lifted unit is treated
// like the rest of the picture.
TEST_F(HostWindowTest, TheWalkingUnitGetsTheScreenColours) {
  HostWindowOptions options = sized(1, 320, 180);
  options.screen = "classic";
  ASSERT_TRUE(open(options));
  std::uint64_t now = 1'000'000'000;
  window.set_clock([&now] { return now; });
  PresentationSettings settings;
  settings.camera_smoothing = true;
  settings.presentation_hz = 120;
  settings.blend = false;
  window.apply_settings(settings);
  const CameraImages images(100);
  std::vector<std::uint32_t> pixels(16, 0xFFFF0000u), above(16, 0);
  CameraUnit unit{7, 200, 120, 100, 80, 4, 4, images.base.data(), pixels.data(), above.data()};
  for (int frame = 1; frame <= 2; ++frame) {
    CameraSubmission s = images.submission(static_cast<std::uint64_t>(frame), 100);
    s.unit = &unit;
    window.submit_camera_frame(s);
    window.present(images.composed.data(), frame);
    unit.world_x += 2;
    unit.box_x += 2;
    now += 16'742'706;
  }
  now -= 16'742'706; // the second frame's arrival
  window.present_again();
  const auto red = ScreenColourTable::build(ScreenMode::Classic)->at(31, 0, 0);
  EXPECT_EQ(pixel_at(101, 81), (std::array<int, 3>{red[0], red[1], red[2]}));
}

TEST_F(HostWindowTest, DisplayChangeSizesTheWindow) {
  ASSERT_TRUE(open(sized(1)));
  const DisplayChange original = window.apply_display_settings(false, 0, 2);
  EXPECT_TRUE(original.ok);
  EXPECT_EQ(original.status, "");
  int w = 0, h = 0;
  SDL_GetWindowSize(window.window(), &w, &h);
  EXPECT_EQ((std::array<int, 2>{w, h}), (std::array<int, 2>{480, 320}));
  // 3840 x 2160 does not fit the 1920 x 1080 test screen.
  const DisplayChange large = window.apply_display_settings(false, 4, 2);
  EXPECT_TRUE(large.ok);
  EXPECT_EQ(large.status, "WINDOW FITTED TO AVAILABLE DESKTOP SPACE.");
  SDL_GetWindowSize(window.window(), &w, &h);
  EXPECT_LE(w, 1920);
  EXPECT_LE(h, 1080);
  EXPECT_EQ(window.apply_display_settings(true, 0, 2).status, "BORDERLESS USES YOUR DESKTOP RESOLUTION.");
  EXPECT_EQ(window.window_mode(), 1);
}

// Leaving the screen-filling mode gives the window its size back, also
// where no window manager does it (as under Xvfb).
TEST_F(HostWindowTest, LeavingFullscreenRestoresTheWindowSize) {
  ASSERT_TRUE(open(sized(3)));
  SDL_Rect screen{};
  SDL_GetDisplayBounds(0, &screen);
  if (screen.w != 1920 || screen.h != 1080) {
    GTEST_SKIP() << "needs the test run's 1920 x 1080 screen, not " << screen.w << " x " << screen.h;
  }
  const auto sizes = [this] {
    SDL_PumpEvents();
    int w = 0, h = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window.window(), &w, &h);
    SDL_GetRendererOutputSize(window.renderer(), &ow, &oh);
    return std::array<int, 4>{w, h, ow, oh};
  };
  for (const int mode : {1, 2}) {
    ASSERT_TRUE(window.set_window_mode(mode));
    draw(solid(240, 160, 90, 90, 90), mode);
    // The picture fills the 1920 x 1080 screen's height at 3:2, with bars
    // at the sides: not zoomed past them.
    EXPECT_EQ(pixel_at(960, 540), (std::array<int, 3>{90, 90, 90})) << mode;
    EXPECT_NE(pixel_at(75, 540), (std::array<int, 3>{90, 90, 90})) << mode;
    EXPECT_NE(pixel_at(1845, 540), (std::array<int, 3>{90, 90, 90})) << mode;
    ASSERT_TRUE(window.set_window_mode(0));
    draw(solid(240, 160, 1, 1, 1), 10 + mode);
    EXPECT_EQ(sizes(), (std::array<int, 4>{720, 480, 720, 480})) << mode;
  }
}

TEST_F(HostWindowTest, BackgroundSuspensionEndsOnForegroundOrQuit) {
  ASSERT_TRUE(open(sized(1)));
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  SDL_Event event{};
  event.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&event);
  auto captured = test::capture_output([&] { return suspend_in_background(host.audio) ? 1 : 0; });
  EXPECT_EQ(captured.result, 1);
  EXPECT_EQ(captured.err, "host_window: background \xE2\x80\x94 emulation suspended\n"
                          "host_window: foreground \xE2\x80\x94 emulation resumed\n");
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
  captured = test::capture_output([&] { return suspend_in_background(host.audio) ? 1 : 0; });
  EXPECT_EQ(captured.result, 0);
  EXPECT_NE(captured.err.find("host_window: terminated while suspended\n"), std::string::npos);
}

TEST(PresentationPeriod, AcceptsOnlyTheListedRates) {
  EXPECT_EQ(presentation_period_ns(144), 1'000'000'000ull / 144);
  EXPECT_EQ(presentation_period_ns(60), 16'666'666ull);
  EXPECT_EQ(presentation_period_ns(100), 0u);
  EXPECT_EQ(presentation_period_ns(0), 0u);
}

} // namespace
} // namespace velmora

// The on-screen pad drawn in a real window: translucent over the picture,
// a held button lit, nothing while the pad is hidden.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "captured_output.hpp"
#include "host/host_window.hpp"
#include "ui/touch_pad_layer.hpp"

namespace velmora {
namespace {

class TouchPadWindow : public ::testing::Test {
protected:
  // A skip here leaves the test body unrun, but TearDown still follows, so shutdown() is also
  // called on a window that was never created.
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
  }
  void TearDown() override { window.shutdown(); }

  // 720 x 480 at 4 px/mm: A at (678, 371), the D-pad's Up arm above (62, 394).
  void open(const char* config) {
    HostWindowOptions options;
    options.scale = 3;
    options.title = "touch pad test";
    options.switches.touch.controls = true;
    // 101.6 dots per inch / 25.4 mm per inch = 4 pixels per millimetre, which the button positions
    // in the tests rely on.
    options.switches.touch.dpi = 101.6f;
    ASSERT_TRUE(window.create(options));
    test::capture_output([&] {
      window.touch().set_up(false, config);
      return 0;
    });
  }

  void present() {
    // An all-black frame means that any colour read back was drawn by the pad.
    const std::vector<std::uint8_t> black(240 * 160 * 3, 0);
    window.present(black.data(), ++sequence);
  }

  std::array<int, 3> pixel_at(int x, int y) {
    std::uint32_t argb = 0;
    const SDL_Rect r{x, y, 1, 1};
    EXPECT_EQ(SDL_RenderReadPixels(window.renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &argb, 4), 0);
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
  }

  void finger(Uint32 type, float x, float y) {
    // SDL gives finger positions as fractions of the window, so 678 becomes 678 / 720, about 0.94.
    // Both ids stay fixed, so an up event ends the press its down event began.
    SDL_TouchFingerEvent f{};
    f.type = type;
    f.touchId = 1;
    f.fingerId = 4;
    f.x = x / 720;
    f.y = y / 480;
    window.touch().on_finger(f, 720, 480);
  }

  HostWindow window;
  std::int64_t sequence = 0;
};

TEST_F(TouchPadWindow, DrawsThePadAndLightsWhatIsHeld) {
  open("[Touch]\npad_visible=1\n");
  // Built after open() has created the window, and destroyed at the end of the body, before
  // TearDown shuts the window down.
  const TouchPadLayer pad(window, nullptr);
  present();
  const std::array<int, 3> black{0, 0, 0};
  const auto a = pixel_at(678, 371);
  EXPECT_GT(a[0], 30); // translucent white over black
  EXPECT_EQ(a[0], a[2]);
  EXPECT_EQ(pixel_at(360, 240), black); // the picture's middle stays clear
  EXPECT_GT(pixel_at(62, 394 - 25)[0], 30);

  finger(SDL_FINGERDOWN, 678, 371);
  present();
  const auto lit = pixel_at(678, 371);
  EXPECT_GT(lit[2], lit[0] + 40) << lit[0] << "," << lit[1] << "," << lit[2]; // the lit colour is blue
  finger(SDL_FINGERUP, 678, 371);
  present();
  // Exact equality with the first reading shows that no lit colour lingers after release.
  EXPECT_EQ(pixel_at(678, 371), a);
}

TEST_F(TouchPadWindow, AHiddenPadDrawsNothing) {
  // With no pad_visible line the pad stays hidden, although open() switches touch controls on.
  open("");
  const TouchPadLayer pad(window, nullptr);
  present();
  EXPECT_EQ(pixel_at(678, 371), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(pixel_at(62, 369), (std::array<int, 3>{0, 0, 0}));
}

} // namespace
} // namespace velmora

// The pause menu in a real window: F10 opens it and the game's input turns
// neutral, the arrows change a setting that is saved at once and applied,
// the menu is drawn over the picture, and F10 closes it again.

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/host_input.hpp"
#include "host/host_window.hpp"
#include "temp_dir.hpp"
#include "ui/display_confirmation.hpp"
#include "ui/pause_menu.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

class PauseMenuWindow : public test::WindowWithSystemFont {
protected:
  void SetUp() override {
    open_window(3, "pause menu test");
    settings.path = dir.str("tessaly-settings.ini");
  }

  void key(SDL_Keycode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    e.key.windowID = SDL_GetWindowID(window.window());
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  test::TempDir dir;
  SettingsRecord settings;
};

// Rows of features this build does not have yet are dimmed, say so, and
// cannot be changed.
TEST_F(PauseMenuWindow, RowsOfFeaturesNotBuiltYetCannotBeChanged) {
  int applied = 0;
  PauseMenu menu(settings, font_->face, [&applied] { ++applied; });
  const MenuLimits without_pointer{false, kFeaturePointer}; // a build without mouse control
  menu.set_limits(without_pointer);
  const bool mouse = settings.mouse;
  key(SDLK_F10);
  key(SDLK_RIGHT); // MOUSE CONTROLS
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    menu.handle_event(e);
  }
  EXPECT_TRUE(menu.open());
  EXPECT_EQ(settings.mouse, mouse);
  EXPECT_EQ(applied, 0);
  const MenuRow row = describe_menu_row(settings, menu.state().pending, {}, 0, without_pointer);
  EXPECT_FALSE(row.enabled);
  EXPECT_EQ(row.help, kNotAvailableHelp);
}

TEST_F(PauseMenuWindow, OpensTakesTheInputSavesAndDraws) {
  int applied = 0;
  PauseMenu menu(settings, font_->face, [&applied] { ++applied; });
  menu.set_limits({}); // every row, as once each feature is built
  HostInput input(default_input_config(true, 4), window);
  input.set_event_filter([&](const SDL_Event& e) {
    const bool taken = menu.handle_event(e);
    input.set_menu_open(menu.open());
    return taken;
  });
  window.set_overlay_layer(OverlayLayer::MenuCanvas, [&](SDL_Renderer* r) { menu.draw(r); });

  key(SDLK_F10);
  key(SDLK_RIGHT); // MOUSE CONTROLS off
  key(SDLK_x);     // the game's A: the menu takes it
  const HostInputFrame frame = input.poll_input();
  EXPECT_TRUE(menu.open());
  EXPECT_FALSE(settings.mouse);
  EXPECT_EQ(applied, 1);
  EXPECT_NE(test::read_text(settings.path).find("\nmouse=0\n"), std::string::npos);
  EXPECT_EQ(frame.keyinput, 0x03FF); // neutral while the menu is open

  const std::vector<std::uint8_t> picture(240 * 160 * 3, 200);
  window.present(picture.data(), 1);
  // The menu's canvas covers the middle three quarters of the 720 x 480
  // window (90..630, 60..420): the panel in the dark menu colour, the
  // picture dimmed around it.
  EXPECT_EQ(pixel_at(360, 100), (std::array<int, 3>{0x12, 0x1B, 0x1B}));
  EXPECT_LT(pixel_at(95, 65)[0], 100);
  EXPECT_EQ(pixel_at(10, 10), (std::array<int, 3>{200, 200, 200})); // outside the canvas

  key(SDLK_F10);
  input.poll_input();
  EXPECT_FALSE(menu.open());
  window.present(picture.data(), 2);
  EXPECT_EQ(pixel_at(95, 65), (std::array<int, 3>{200, 200, 200}));
}

// DISPLAY: a bigger overlay is previewed in the window, and Escape in the
// dialog puts the old one back without closing the menu.
TEST_F(PauseMenuWindow, ApplyPreviewsAndEscapeReverts) {
  PauseMenu menu(settings, font_->face, {}, window_display_control(window));
  menu.set_limits({}); // every row, as once each feature is built
  HostInput input(default_input_config(true, 4), window);
  input.set_event_filter([&](const SDL_Event& e) { return menu.handle_event(e); });
  for (const SDL_Keycode k : {SDLK_F10, SDLK_TAB, SDLK_TAB, SDLK_TAB, SDLK_TAB, SDLK_DOWN, SDLK_DOWN,
                              SDLK_RIGHT, SDLK_DOWN, SDLK_RETURN}) {
    key(k);
  }
  input.poll_input();
  ASSERT_TRUE(menu.confirmation().pending()) << menu.confirmation().status();
  EXPECT_EQ(settings.ui_scale, 125);
  key(SDLK_ESCAPE);
  input.poll_input();
  EXPECT_FALSE(menu.confirmation().pending());
  EXPECT_EQ(menu.confirmation().status(), "PREVIOUS DISPLAY SETTINGS RESTORED.");
  EXPECT_EQ(settings.ui_scale, 100);
  EXPECT_TRUE(menu.open());
}

// The pointer, in the window's logical units: the canvas sits at (30, 20)
// with a quarter unit per menu unit in this 240 x 160 view.
TEST_F(PauseMenuWindow, ThePointerHoversPressesAndResumes) {
  PauseMenu menu(settings, font_->face, {});
  menu.set_limits({}); // every row, as once each feature is built
  window.set_overlay_layer(OverlayLayer::MenuCanvas, [&](SDL_Renderer* r) { menu.draw(r); });
  const auto at = [](float mx, float my) {
    return std::pair<int, int>{static_cast<int>(30 + mx / 4), static_cast<int>(20 + my / 4)};
  };
  const auto mouse = [&](Uint32 type, std::pair<int, int> p) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = p.first;
      e.motion.y = p.second;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = p.first;
      e.button.y = p.second;
    }
    EXPECT_TRUE(menu.handle_event(e));
  };
  SDL_Event f10{};
  f10.type = SDL_KEYDOWN;
  f10.key.keysym.sym = SDLK_F10;
  menu.handle_event(f10);
  const std::vector<std::uint8_t> picture(240 * 160 * 3, 90);
  window.present(picture.data(), 1); // places the canvas
  mouse(SDL_MOUSEMOTION, at(300, 158 + 3 * 24 + 11));
  EXPECT_EQ(menu.state().hovered, 3);
  mouse(SDL_MOUSEBUTTONDOWN, at(600, 158 + 24 + 11)); // EDGE-ONLY CAMERA, right side
  EXPECT_FALSE(settings.edge_camera);
  mouse(SDL_MOUSEBUTTONDOWN, at(60 + 240 + 50, 120)); // the AUDIO tab
  EXPECT_EQ(menu.state().view.category, MenuCategory::Audio);
  mouse(SDL_MOUSEBUTTONDOWN, at(450, 158 + 11)); // VOLUME, left side: down a step
  EXPECT_EQ(settings.volume, 95);
  mouse(SDL_MOUSEBUTTONDOWN, at(594, 419)); // RESUME
  EXPECT_FALSE(menu.open());
}

// The colour editor's sliders: a press sets the channel where it lands
// (x 308 is 255, x 100 is 0), a drag follows the pointer and is saved when
// the button comes up.
TEST_F(PauseMenuWindow, ColourSlidersFollowThePointer) {
  PauseMenu menu(settings, font_->face, {});
  menu.set_limits({}); // every row, as once each feature is built
  window.set_overlay_layer(OverlayLayer::MenuCanvas, [&](SDL_Renderer* r) { menu.draw(r); });
  for (const SDL_Keycode k : {SDLK_F10, SDLK_TAB, SDLK_DOWN, SDLK_RIGHT}) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    menu.handle_event(e);
  }
  for (int i = 0; i < 9; ++i) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_DOWN;
    menu.handle_event(e);
  }
  SDL_Event open{};
  open.type = SDL_KEYDOWN;
  open.key.keysym.sym = SDLK_RIGHT;
  menu.handle_event(open);
  ASSERT_TRUE(menu.state().colour_editor);
  const std::vector<std::uint8_t> picture(240 * 160 * 3, 90);
  window.present(picture.data(), 1);
  const auto send = [&menu](Uint32 type, float mx, float my, Uint32 held = 0) {
    SDL_Event e{};
    e.type = type;
    const int x = static_cast<int>(30 + mx / 4), y = static_cast<int>(20 + my / 4);
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = x;
      e.motion.y = y;
      e.motion.state = held;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = x;
      e.button.y = y;
    }
    menu.handle_event(e);
  };
  send(SDL_MOUSEBUTTONDOWN, 308, 219); // red
  EXPECT_EQ(settings.colours[0] >> 16, 0xFFu);
  send(SDL_MOUSEBUTTONUP, 308, 219);
  send(SDL_MOUSEBUTTONDOWN, 100, 219);
  EXPECT_EQ(settings.colours[0] >> 16, 0u);
  send(SDL_MOUSEBUTTONUP, 100, 219);
  send(SDL_MOUSEBUTTONDOWN, 200, 259); // green, then dragged to the end
  send(SDL_MOUSEMOTION, 320, 259, SDL_BUTTON_LMASK);
  EXPECT_EQ((settings.colours[0] >> 8) & 0xFF, 0xFFu);
  send(SDL_MOUSEBUTTONUP, 320, 259);
  EXPECT_NE(test::read_text(settings.path).find("\nhd_color_background_top=00FF0D\n"), std::string::npos);
}

TEST_F(PauseMenuWindow, AControllerMovesThroughTheOpenMenu) {
  int synced = 0;
  PauseMenu menu(settings, font_->face, {});
  menu.set_limits({}); // every row, as once each feature is built
  menu.set_before_open([&synced] { ++synced; });
  const auto send = [&menu](Uint32 type, int value) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_KEYDOWN) {
      e.key.keysym.sym = value;
    } else {
      e.cbutton.button = static_cast<Uint8>(value);
    }
    return menu.handle_event(e);
  };
  EXPECT_FALSE(send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)); // closed: the game's
  EXPECT_TRUE(send(SDL_KEYDOWN, SDLK_ESCAPE));
  EXPECT_EQ(synced, 1); // the window's state was copied first
  EXPECT_TRUE(send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
  EXPECT_TRUE(send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A));
  EXPECT_FALSE(settings.edge_camera);
  send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  EXPECT_EQ(menu.state().view.category, MenuCategory::Video);
  send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  EXPECT_EQ(menu.state().view.category, MenuCategory::Controls);
  send(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(menu.open());
}

} // namespace
} // namespace velmora

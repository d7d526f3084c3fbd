// The HD panels over the expanded view: where the cards and the commander
// panel sit at the layout's corners, what hides them, and, in a real window
// read back pixel by pixel, that they draw only over the expanded view and
// paint again only when what they show changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "ui/hd_panels.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

TEST(HdPanelPlaces, CardsAtTheTopCornersCommanderAtTheBottomLeft) {
  struct Case {
    PresentLayout layout;
    SDL_Rect primary, secondary, commander;
  };
  // The sizes for 1920 x 1080 shrink with the layout and round to the nearest pixel: at 1280 x 720
  // the card's 440 x 112 becomes 293 x 75. The far sides count back from the layout's edge, 1280 -
  // 8 - 293 = 979, and the layout's own origin is added, as the third case shows.
  const Case cases[] = {
      {{0, 0, 1920, 1080}, {12, 12, 440, 112}, {1468, 12, 440, 112}, {12, 912, 268, 156}},
      {{0, 0, 1280, 720}, {8, 8, 293, 75}, {979, 8, 293, 75}, {8, 608, 179, 104}},
      {{100, 50, 1280, 720}, {108, 58, 293, 75}, {1079, 58, 293, 75}, {108, 658, 179, 104}},
      {{0, 37, 720, 405}, {5, 42, 165, 42}, {550, 42, 165, 42}, {5, 378, 101, 59}},
  };
  const auto same = [](const SDL_Rect& a, const SDL_Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(unit_card_rect(c.layout, true), c.primary)) << c.layout.w << "x" << c.layout.h;
    EXPECT_TRUE(same(unit_card_rect(c.layout, false), c.secondary)) << c.layout.w << "x" << c.layout.h;
    EXPECT_TRUE(same(commander_panel_rect(c.layout), c.commander)) << c.layout.w << "x" << c.layout.h;
  }
}

TEST(DamageNumbers, OpaqueThenFadingOut) {
  struct Case {
    int age, alpha;
  };
  // The values follow 255 * (90 - age) / 30 rounded down from age 60 on: 75 gives 127 and 89 gives
  // 8. Before that the number is opaque, and from 90 on it is gone.
  for (const Case& c :
       {Case{0, 255}, Case{59, 255}, Case{60, 255}, Case{75, 127}, Case{89, 8}, Case{90, 0}, Case{200, 0}}) {
    EXPECT_EQ(damage_number_alpha(c.age), c.alpha) << c.age;
  }
}

// Models with both cards, the commander panel and one damage number to show and no menu set; the
// tests change single values from here. The cards differ just in their side.
PanelModels shown_models() {
  PanelModels models;
  models.primary.valid = true;
  models.primary.health = 5;
  models.primary.max_health = 10;
  models.primary.side = 1;
  models.primary.name = "Knight";
  models.secondary = models.primary;
  models.secondary.side = 0;
  models.commander.valid = true;
  models.commander.spirit_points = 3;
  models.commander.turn_points = 1;
  models.damage = {{100, 80, 12, 10, false}};
  return models;
}

// A 720 x 480 window without a logical size, as the expanded view has it,
// with the panels drawn straight onto its cleared picture.
class PanelWindow : public test::WindowWithSystemFont {
protected:
  void SetUp() override {
    open_window(3, "hd panels test");
    // Opening the window may skip or fail the test, and then neither the window nor the font may
    // be used below.
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(window.set_expanded_view(true, 40, 10, 0));
    panels.face = &font_->face;
    // A 320 x 180 frame scaled by 2.25 gives 720 x 405, and (480 - 405) / 2 rounded down puts it
    // at y 37. The guest's place in that frame, 40 and 10, matches what the window was given
    // above.
    view.layout = {0, 37, 720, 405, 0};
    view.expanded = true;
    view.guest_left = 40;
    view.guest_top = 10;
  }
  void TearDown() override {
    // The panels' textures belong to the renderer, so they go before the base class takes its
    // turn.
    release_panels(panels);
    WindowWithSystemFont::TearDown();
  }

  // Clears to black first, so a pixel of another colour comes from a panel. Later calls paint over
  // earlier ones, which puts the unit cards on top.
  void draw(const PanelModels& models) {
    SDL_Renderer* r = window.renderer();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    draw_damage_numbers(r, panels, view, settings, models);
    draw_battle_menus(r, panels, view, settings, models);
    draw_description_panel(r, panels, view, settings, models);
    draw_commander_panel(r, panels, view, settings, models);
    draw_unit_cards(r, panels, view, settings, models);
  }

  int lit_pixels() {
    std::vector<std::uint32_t> pixels(720 * 480);
    SDL_RenderReadPixels(window.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 720 * 4);
    int lit = 0;
    for (const std::uint32_t p : pixels) {
      // Alpha is masked off, because the cleared black is opaque and would count as lit otherwise.
      lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    }
    return lit;
  }

  HdPanels panels;
  PanelView view;
  SettingsRecord settings;
};

using Rgb = std::array<int, 3>;

TEST_F(PanelWindow, PanelsAtTheLayoutsCorners) {
  draw(shown_models());
  // Borders are light along the top and dark at the sides and bottom. A card's last row is y + h -
  // 1, here 42 + 42 - 1 = 83, so row 84 must be black again.
  const Rgb light{0xB3, 0x9B, 0x63}, dark{0x78, 0x69, 0x43}, black{0, 0, 0};
  // Primary card (5, 42) 165 x 42.
  EXPECT_EQ(pixel_at(5, 42), light);
  EXPECT_EQ(pixel_at(5, 60), dark);
  EXPECT_EQ(pixel_at(4, 60), black);
  EXPECT_EQ(pixel_at(60, 83), dark);
  EXPECT_EQ(pixel_at(60, 84), black);
  // Secondary card (550, 42): its right border ends at 714.
  EXPECT_EQ(pixel_at(714, 60), dark);
  EXPECT_EQ(pixel_at(715, 60), black);
  EXPECT_EQ(pixel_at(549, 60), black);
  // Commander panel (5, 378) 101 x 59.
  EXPECT_EQ(pixel_at(5, 400), dark);
  // Top row 378 and bottom row 378 + 59 - 1 = 436; column 106 = 5 + 101 is the first one to the
  // right of the panel.
  EXPECT_EQ(pixel_at(50, 378), light);
  EXPECT_EQ(pixel_at(50, 436), dark);
  EXPECT_EQ(pixel_at(50, 437), black);
  EXPECT_EQ(pixel_at(106, 400), black);
}

TEST_F(PanelWindow, NothingOutsideTheExpandedView) {
  const PanelModels models = shown_models();
  draw(models);
  // Without this, zero lit pixels below would prove nothing. The draw also leaves canvases behind,
  // so the first case shows that they are let go.
  ASSERT_GT(lit_pixels(), 1000);

  struct Case {
    const char* what;
    bool expanded, setting;
    PresentLayout layout;
    bool logical;
  };
  // Each case breaks one condition and leaves the others met; 319 is a single pixel too narrow.
  const Case cases[] = {
      {"view off", false, true, {0, 37, 720, 405, 0}, false},
      {"expanded_view setting off", true, false, {0, 37, 720, 405, 0}, false},
      {"layout below 320 x 180", true, true, {0, 0, 319, 180, 0}, false},
      {"a logical size", true, true, {0, 37, 720, 405, 0}, true},
  };
  for (const Case& c : cases) {
    view.expanded = c.expanded;
    view.layout = c.layout;
    settings.expanded_view = c.setting;
    if (c.logical) {
      SDL_RenderSetLogicalSize(window.renderer(), 240, 160);
    }
    PanelModels expanded_only = models;
    // With the setting off the test itself empties the commander and damage models, so this case
    // speaks for the cards alone.
    if (!c.setting) { // the setting gates the cards
      expanded_only.commander.valid = false;
      expanded_only.damage.clear();
    }
    draw(expanded_only);
    if (c.logical) {
      // Undone before counting, so the pixels are read from the window as in the other cases.
      SDL_RenderSetLogicalSize(window.renderer(), 0, 0);
    }
    EXPECT_EQ(lit_pixels(), 0) << c.what;
    EXPECT_EQ(panels.primary.canvas, nullptr) << c.what; // its texture let go
  }
}

// "PRESS SPACE TO SKIP" lights white text near the bottom of the picture
// while a fight may be skipped, over the expanded view and without it,
// and nothing otherwise.
TEST_F(PanelWindow, TheSkipPromptShowsNearTheBottomWhileAsked) {
  const auto white_rows = [&] {
    std::vector<std::uint32_t> pixels(720 * 480);
    SDL_RenderReadPixels(window.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 720 * 4);
    int top = 480, bottom = -1;
    for (int i = 0; i < 720 * 480; ++i) {
      if ((pixels[static_cast<std::size_t>(i)] & 0xFFFFFF) == 0xFFFFFF) {
        top = std::min(top, i / 720);
        bottom = std::max(bottom, i / 720);
      }
    }
    return std::pair{top, bottom};
  };
  struct Case {
    bool shown, expanded;
    int lowest_top; // the text's first row lies below this
  };
  for (const Case c : {Case{true, true, 360}, Case{true, false, 400}, Case{false, true, 480}}) {
    view.expanded = c.expanded;
    view.layout = c.expanded ? PresentLayout{0, 37, 720, 405, 0} : PresentLayout{0, 0, 720, 480, 0};
    view.guest_left = c.expanded ? 40 : 0;
    view.guest_top = c.expanded ? 10 : 0;
    SDL_Renderer* r = window.renderer();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    draw_skip_prompt(r, panels, view, c.shown);
    const auto [top, bottom] = white_rows();
    if (!c.shown) {
      EXPECT_EQ(bottom, -1) << "nothing drawn";
      continue;
    }
    EXPECT_GT(top, c.lowest_top) << c.expanded;
    EXPECT_LT(bottom, view.layout.y + view.layout.h) << c.expanded;
  }
}

TEST_F(PanelWindow, PaintedAgainOnlyWhenSomethingChanged) {
  PanelModels models = shown_models();
  // Three equal frames must cost one paint: renders counts paints, not draws.
  for (int frame = 0; frame < 3; ++frame) {
    draw(models);
  }
  EXPECT_EQ(panels.primary.renders, 1);
  EXPECT_EQ(panels.secondary.renders, 1);
  EXPECT_EQ(panels.commander.renders, 1);

  // Just the primary card shows this value. The second draw must find nothing new, so its count
  // stops at 2 and the secondary's stays at 1.
  models.primary.health = 4;
  draw(models);
  draw(models);
  EXPECT_EQ(panels.primary.renders, 2);
  EXPECT_EQ(panels.secondary.renders, 1);

  settings.colours[0] = 0x203040; // every panel shows the palette
  draw(models);
  EXPECT_EQ(panels.primary.renders, 3);
  EXPECT_EQ(panels.secondary.renders, 2);
  EXPECT_EQ(panels.commander.renders, 2);

  // The commander panel's width follows the layout, 179 at 1280 x 720, so its canvas has to be
  // made anew.
  view.layout = {0, 0, 1280, 720, 0}; // a new size
  draw(models);
  EXPECT_EQ(panels.commander.renders, 3);
  EXPECT_EQ(panels.commander.canvas->width(), 179);
}

TEST_F(PanelWindow, HiddenByTheMenuAndByEdgePanning) {
  PanelModels models = shown_models();
  // Edge panning takes away the secondary card and keeps the primary. The pixel checked is where
  // the secondary's right border would be.
  models.edge_panning = true;
  draw(models);
  EXPECT_NE(panels.primary.canvas, nullptr);
  EXPECT_EQ(panels.secondary.canvas, nullptr);
  EXPECT_EQ(pixel_at(714, 60), (Rgb{0, 0, 0}));

  models.edge_panning = false;
  models.menu.visible = true;
  // Cells are 8 guest pixels, so the box starts at (16 + 10) * 2.25 + 37, about row 95, and its
  // six cells reach down to about row 203. Row 170, read below, therefore crosses its left border.
  models.menu.x_cells = 2;
  models.menu.y_cells = 2;
  models.menu.width_cells = 10;
  models.menu.height_cells = 6;
  models.menu.selection = 0;
  models.menu.items = {{120, 0, 0}, {121, kMenuItemDisabled, 10}};
  draw(models);
  EXPECT_EQ(panels.primary.canvas, nullptr);
  EXPECT_EQ(panels.commander.canvas, nullptr); // under an HD menu
  EXPECT_EQ(panels.menu.renders, 1);
  // The menu at guest (16, 16), frame (56, 26), x 2.25: its left border at 126.
  EXPECT_EQ(pixel_at(126, 170), (Rgb{0x78, 0x69, 0x43}));
  EXPECT_EQ(pixel_at(125, 170), (Rgb{0, 0, 0}));

  // The unit cards stay hidden, since the menu is still visible even though no HD panel is drawn
  // for it.
  settings.hd_battle_menus = false; // the game's own menu: the commander stays
  draw(models);
  EXPECT_EQ(panels.menu.canvas, nullptr);
  EXPECT_NE(panels.commander.canvas, nullptr);
  EXPECT_EQ(panels.primary.canvas, nullptr);

  settings.hd_battle_menus = true;
  models.menu.opacity = 0; // faded out: nothing, and the commander returns
  draw(models);
  EXPECT_EQ(panels.menu.canvas, nullptr);
  EXPECT_NE(panels.commander.canvas, nullptr);
}

TEST_F(PanelWindow, CoverPatchOverTheGamesUnitBox) {
  PanelModels models = shown_models();
  // Set on the primary model, yet the patch lies in the top right corner of the frame, where the
  // secondary card is drawn over it.
  models.primary.cover = true;
  // Three bytes make one pixel, red, green and blue; one flat colour lets any point of the patch
  // be checked.
  for (std::size_t i = 0; i < models.primary.cover_patch.size(); i += 3) {
    models.primary.cover_patch[i] = 0x20;
    models.primary.cover_patch[i + 1] = 0xC0;
    models.primary.cover_patch[i + 2] = 0x40;
  }
  draw(models);
  // Frame pixels 280..319 x 0..39 at 2.25: x 630..719, y 37..126, under
  // the secondary card where it lies.
  EXPECT_EQ(pixel_at(700, 110), (Rgb{0x20, 0xC0, 0x40}));
  // Column 632 is just inside the left edge at 630 and 627 just outside. The patch is 40 * 2.25 =
  // 90 rows high from 37, so row 128 lies below it.
  EXPECT_EQ(pixel_at(632, 100), (Rgb{0x20, 0xC0, 0x40}));
  EXPECT_EQ(pixel_at(627, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel_at(700, 128), (Rgb{0, 0, 0}));
}

} // namespace
} // namespace velmora

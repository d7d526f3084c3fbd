// The pause menu drawn in its own units on a software canvas (no window):
// the selected and hovered rows, dimmed rows, the current tab and the
// save-failed line, read back from the canvas's pixels.

#include <gtest/gtest.h>

#include <optional>

#include "game/ui_font.hpp"
#include "ui/menu_drawing.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

class MenuDrawingTest : public test::WithSystemFont {
protected:
  void SetUp() override {
    WithSystemFont::SetUp();
    if (IsSkipped()) {
      return;
    }
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, 720, 480, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(surface_, nullptr);
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override {
    if (renderer_ != nullptr) {
      SDL_DestroyRenderer(renderer_);
    }
    if (surface_ != nullptr) {
      SDL_FreeSurface(surface_);
    }
  }

  void draw(const MenuState& menu, const SettingsRecord& settings) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    draw_menu(renderer_, menu, settings, {&font_->face, &labels_, {}, "", ""});
    SDL_RenderPresent(renderer_);
  }
  std::uint32_t rgb(int x, int y) const {
    return static_cast<const std::uint32_t*>(surface_->pixels)[y * surface_->pitch / 4 + x] & 0xFFFFFF;
  }
  // Pixels in the rectangle whose colour is within 8 of `colour` per channel.
  int near(SDL_Rect r, std::uint32_t colour) const {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) {
        const std::uint32_t p = rgb(x, y);
        bool close = true;
        for (int shift = 0; shift < 24; shift += 8) {
          close = close && std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                    static_cast<int>((colour >> shift) & 0xFF)) <= 8;
        }
        n += close ? 1 : 0;
      }
    }
    return n;
  }

  LabelCache labels_{384};
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

TEST_F(MenuDrawingTest, SelectedHoveredAndDimmedRows) {
  SettingsRecord settings;
  settings.mouse = false; // rows 1 to 3 of CONTROLS dimmed
  MenuState menu;
  menu.open = true;
  menu.row = 0;
  menu.hovered = 4;
  draw(menu, settings);
  EXPECT_EQ(rgb(655, 158 + 11), 0x283A33u);          // row 0 selected
  EXPECT_EQ(rgb(655, 158 + 24 + 11), 0x182321u);     // row 1 plain
  EXPECT_EQ(rgb(655, 158 + 4 * 24 + 11), 0x42533Bu); // row 4 hovered
  EXPECT_EQ(rgb(60 + 10, 104 + 5), 0x36493Fu);       // the current tab
  const SDL_Rect row1_label{74, 158 + 24, 318, 22}, row0_label{74, 158, 318, 22};
  EXPECT_GT(near(row1_label, 0x9BA8A1), 10); // dimmed text
  EXPECT_EQ(near(row1_label, 0xE8EBE6), 0);
  EXPECT_GT(near(row0_label, 0xE8EBE6), 10); // enabled text
}

TEST_F(MenuDrawingTest, AFailedSaveIsShownInTheFooter) {
  SettingsRecord settings;
  MenuState menu;
  menu.open = true;
  const SDL_Rect status{74, 403, 438, 16};
  draw(menu, settings);
  EXPECT_EQ(near(status, 0xFF8C78), 0);
  settings.save_failed = true;
  draw(menu, settings);
  EXPECT_GT(near(status, 0xFF8C78), 10);
}

// A settings file that could not be read is said in the footer from the
// start, before a failed save and in the failure's colour.
TEST_F(MenuDrawingTest, AnUnreadableSettingsFileIsShownInTheFooter) {
  SettingsRecord settings;
  MenuState menu;
  menu.open = true;
  const SDL_Rect status{74, 403, 438, 16};
  settings.file_unreadable = true;
  settings.save_failed = true;
  EXPECT_STREQ(menu_save_status(menu, settings), "SETTINGS FILE UNREADABLE: CHANGES ARE NOT SAVED.");
  settings.save_failed = false;
  EXPECT_STREQ(menu_save_status(menu, settings), "SETTINGS FILE UNREADABLE: CHANGES ARE NOT SAVED.");
  draw(menu, settings);
  EXPECT_GT(near(status, 0xFF8C78), 10);
  menu.colour_editor = true;
  EXPECT_STREQ(menu_save_status(menu, settings), "SETTINGS FILE UNREADABLE: NOT SAVED.");
  draw(menu, settings);
  EXPECT_GT(near(status, 0xFF8C78), 10);
}

// The colour editor's live preview: a card and the commander panel in the
// palette being edited, painted again only when a colour changes.
TEST_F(MenuDrawingTest, TheColourEditorPreviewsThePanels) {
  SettingsRecord settings;
  MenuState menu;
  menu.open = true;
  menu.colour_editor = true;
  PanelPreview preview;
  MenuDrawing drawing{&font_->face, &labels_, {}, "", ""};
  drawing.preview = &preview;
  const auto draw_editor = [&] {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    draw_menu(renderer_, menu, settings, drawing);
    SDL_RenderPresent(renderer_);
  };
  draw_editor();
  // The card at (380, 212) 280 x 71, the commander panel at (380, 287) 86 x 50.
  EXPECT_EQ(rgb(500, 212), 0xB39B63u); // top borders
  EXPECT_EQ(rgb(420, 287), 0xB39B63u);
  EXPECT_EQ(rgb(380, 250), 0x786943u); // left borders
  EXPECT_EQ(rgb(380, 310), 0x786943u);
  EXPECT_EQ(rgb(500, 282), 0x786943u); // the card's bottom border
  EXPECT_EQ(preview.renders, 2);
  draw_editor();
  EXPECT_EQ(preview.renders, 2);

  settings.colours[2] = 0x10E020; // border_light
  draw_editor();
  EXPECT_EQ(rgb(500, 212), 0x10E020u);
  EXPECT_EQ(rgb(420, 287), 0x10E020u);
  EXPECT_EQ(preview.renders, 4);
}

} // namespace
} // namespace velmora

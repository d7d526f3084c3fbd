// The player's HD portraits on screen: where each one found in the frame
// is drawn, and in a real window read back pixel by pixel that it goes over
// the game's portrait tinted as the game tinted it, that keys without art
// leave the game's pixels alone and that textures are made once per key;
// and the panels' portrait wells showing the HD artwork.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bmp_bytes.hpp"
#include "game/portrait_index.hpp"
#include "temp_dir.hpp"
#include "ui/hd_panels.hpp"
#include "ui/panel_paint.hpp"
#include "ui/portrait_layer.hpp"
#include "ui/unit_card.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

TEST(PortraitPlaces, FromFramePixelsIntoTheLayout) {
  struct Case {
    PresentLayout layout;
    bool logical;
    SDL_Rect expected;
  };
  const PortraitDetection d{4, 40, 20, 40, 255, 255, 255};
  const Case cases[] = {
      {{0, 0, 1920, 1080, 6}, false, {240, 120, 240, 240}},
      {{0, 37, 720, 405, 0}, false, {90, 82, 90, 90}},
      {{100, 0, 1280, 720, 4}, false, {260, 80, 160, 160}},
      {{0, 0, 720, 480, 3}, true, {40, 20, 40, 40}}, // under a logical size: frame pixels
  };
  for (const Case& c : cases) {
    const SDL_Rect r = portrait_rect(d, 320, 180, c.layout, c.logical);
    EXPECT_EQ(std::to_array({r.x, r.y, r.w, r.h}),
              std::to_array({c.expected.x, c.expected.y, c.expected.w, c.expected.h}))
        << c.layout.w << "x" << c.layout.h;
  }
}

std::vector<std::uint8_t> solid_bmp(int side, std::uint32_t colour) {
  return test::bmp_bytes({side, side, 24, 40}, [=](int, int) { return colour; });
}

// A 720 x 480 window without a logical size, as the expanded view has it.
class PortraitWindow : public test::WindowWithSystemFont {
protected:
  void SetUp() override {
    open_window(3, "hd portraits test");
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(window.set_expanded_view(true, 40, 10, 0));
    for (int key = 0; key < 15; ++key) {
      dir_.write("art/portraits/" + std::string(portrait_key_text(key)) + ".bmp",
                 solid_bmp(8, 0xC8A064u + static_cast<std::uint32_t>(key)));
    }
  }
  void TearDown() override {
    textures_.release();
    WindowWithSystemFont::TearDown();
  }
  void draw(const std::vector<PortraitDetection>& found) {
    SDL_Renderer* r = window.renderer();
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    draw_portraits(r, textures_, library_, found, 320, 180, layout_);
  }

  test::TempDir dir_;
  HdPortraitLibrary library_{{dir_.str("art")}, false};
  PortraitTextures textures_;
  PresentLayout layout_{0, 37, 720, 405, 0};
};

using Rgb = std::array<int, 3>;

TEST_F(PortraitWindow, TheArtworkGoesOverThePortraitTintedAsTheGameTintedIt) {
  draw({{0, 40, 20, 40, 255, 255, 255}, {1, 200, 100, 32, 128, 128, 128}, {20, 100, 100, 40, 255, 255, 255}});
  // Key 0 at full brightness: (90, 82) 90 x 90.
  EXPECT_EQ(pixel_at(90, 82), (Rgb{200, 160, 100}));
  EXPECT_EQ(pixel_at(179, 171), (Rgb{200, 160, 100}));
  EXPECT_EQ(pixel_at(89, 100), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel_at(180, 100), (Rgb{0, 0, 0}));
  // Key 1 at half brightness: (450, 262) 72 x 72, each channel about halved.
  const Rgb half = pixel_at(480, 290);
  EXPECT_NEAR(half[0], 100, 1);
  EXPECT_NEAR(half[1], 80, 1);
  EXPECT_NEAR(half[2], 50, 1);
  // Key 20 has no artwork: the frame's own pixels stay.
  EXPECT_EQ(pixel_at(250, 260), (Rgb{0, 0, 0}));
}

TEST_F(PortraitWindow, FifteenPortraitsAPresentMakeTheirTexturesOnce) {
  std::vector<PortraitDetection> found;
  for (int key = 0; key < 15; ++key) {
    found.push_back({key, 8 * key, 0, 32, 255, 255, 255});
  }
  for (int present = 0; present < 4; ++present) {
    draw(found);
  }
  EXPECT_EQ(textures_.created(), 15);
  EXPECT_EQ(library_.file_reads(), 15);
}

// The unit card over the expanded view in a real window: the HD artwork in
// its well while hd_portraits is on, the model's own picture when it is
// switched off (the card is painted again), and the artwork back after.
TEST_F(PortraitWindow, TheCardsWellFollowsTheHdPortraitsSetting) {
  HdPanels panels;
  panels.face = &font_->face;
  panels.portraits = &library_;
  PanelView view;
  view.layout = layout_;
  view.expanded = true;
  view.guest_left = 40;
  view.guest_top = 10;
  SettingsRecord settings;
  PanelModels models;
  models.primary.valid = true;
  models.primary.portrait.key = 3; // art 0xC8A067
  models.primary.fallback.fill(0xFF00FF00u);
  const SDL_Rect card = unit_card_rect(layout_, true);
  const UnitCardGeometry g = unit_card_geometry(card.w, card.h, true);
  const int x = card.x + g.portrait_x + g.portrait / 2, y = card.y + g.portrait_y + g.portrait / 2;
  const auto shown = [&] {
    SDL_SetRenderDrawColor(window.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(window.renderer());
    draw_unit_cards(window.renderer(), panels, view, settings, models);
    return pixel_at(x, y);
  };
  EXPECT_EQ(shown(), (Rgb{0xC8, 0xA0, 0x67}));
  settings.hd_portraits = false;
  EXPECT_EQ(shown(), (Rgb{0, 255, 0}));
  settings.hd_portraits = true;
  EXPECT_EQ(shown(), (Rgb{0xC8, 0xA0, 0x67}));
  EXPECT_EQ(panels.primary.renders, 3);
  release_panels(panels);
}

// A 32 x 32 portrait of key 4 of our own, in colours the game can show
// (5-bit channels widened): dark on every third diagonal, bright elsewhere.
std::uint32_t widened(int r, int g, int b) {
  const auto w = [](int c) { return static_cast<std::uint32_t>((c << 3) | (c >> 2)); };
  return w(r) << 16 | w(g) << 8 | w(b);
}
std::uint32_t own_portrait(int x, int y) {
  return (x + y) % 3 == 0 ? widened(1, 2, 3) : widened(12 + x % 20, 6 + y % 25, 25 - (x + y) % 10);
}

PortraitIndex own_index() {
  PortraitSignature s;
  s.key = 4;
  s.size = 32;
  for (int i = 0; i < 32 * 32; ++i) {
    s.rgb.push_back(own_portrait(i % 32, i / 32));
    s.order.push_back({static_cast<std::uint16_t>(i), s.rgb.back()});
  }
  return build_portrait_index({s});
}

// The layer in the window's present: each image the window takes is
// searched, and the artwork drawn over the portrait found (here in the
// native view, under the window's logical size, at three times the frame).
TEST_F(PortraitWindow, EachPresentedImageIsSearchedAndTheArtworkDrawnOverIt) {
  const PortraitIndex index = own_index();
  SettingsRecord settings;
  std::optional<PortraitLayer> layer(std::in_place, window, settings, index, library_);
  ASSERT_TRUE(window.set_expanded_view(false, 0, 0, 0));
  std::vector<std::uint8_t> frame(240 * 160 * 3, 128);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint32_t c = own_portrait(x, y);
      std::uint8_t* at = &frame[static_cast<std::size_t>(((40 + y) * 240 + 50 + x) * 3)];
      at[0] = static_cast<std::uint8_t>(c >> 16);
      at[1] = static_cast<std::uint8_t>(c >> 8);
      at[2] = static_cast<std::uint8_t>(c);
    }
  }
  window.present(frame.data(), 1);
  const std::vector<PortraitDetection> expected = {{4, 50, 40, 32, 255, 255, 255}};
  EXPECT_EQ(layer->detections(), expected);
  EXPECT_EQ(pixel_at(3 * 50 + 9, 3 * 40 + 9), (Rgb{0xC8, 0xA0, 0x68})); // key 4's art
  settings.hd_portraits = false;
  window.present(frame.data(), 2);
  EXPECT_TRUE(layer->detections().empty());
  const std::uint32_t own = own_portrait(3, 3); // window pixel (159, 129)
  EXPECT_EQ(
      pixel_at(3 * 50 + 9, 3 * 40 + 9),
      (Rgb{static_cast<int>(own >> 16), static_cast<int>((own >> 8) & 0xFF), static_cast<int>(own & 0xFF)}));
  layer.reset();
  window.present(frame.data(), 3); // no layer: no observer left behind
}

TEST(PanelPortraits, TheWellShowsTheHdArtworkAveragedDown) {
  // An 80 x 80 checker of white and black into a 40 x 40 well: two by two
  // of it to each well pixel.
  HdImage art;
  art.side = 80;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 80; ++x) {
      art.argb.push_back(((x + y) & 1) != 0 ? 0xFFFFFFFFu : 0xFF000000u);
    }
  }
  UnitCardModel card;
  card.valid = true;
  card.portrait.key = 34;
  card.fallback.fill(0xFF00FF00u);
  std::vector<std::uint32_t> words(220 * 56, 0);
  const CanvasPixels canvas{words.data(), 220, 56};
  render_unit_card(canvas, FontFace{}, card, true, default_hd_palette(), &art);
  const UnitCardGeometry g = unit_card_geometry(220, 56, true); // a 40 x 40 well
  ASSERT_EQ(g.portrait, 40);
  const std::uint32_t grey = canvas.at(g.portrait_x + 10, g.portrait_y + 10);
  EXPECT_EQ(grey >> 24, 0xFFu);
  EXPECT_NEAR(static_cast<int>(grey & 0xFF), 127, 1);
  // Without artwork, the model's own picture.
  render_unit_card(canvas, FontFace{}, card, true, default_hd_palette(), nullptr);
  EXPECT_EQ(canvas.at(g.portrait_x + 10, g.portrait_y + 10), 0xFF00FF00u);
  // Artwork for a card without a key is not used.
  card.portrait.key = -1;
  render_unit_card(canvas, FontFace{}, card, true, default_hd_palette(), &art);
  EXPECT_EQ(canvas.at(g.portrait_x + 10, g.portrait_y + 10), 0xFF00FF00u);
}

} // namespace
} // namespace velmora

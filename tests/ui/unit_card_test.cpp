// The HD unit card and commander panel painted into plain pixel buffers:
// golden pixels of the background, borders, portrait and health bar at
// the 1080- and 720-pixel sizes (a font without glyphs keeps text out of
// the way), the terrain texts, text kept inside its column and the turn
// points' outline colour per turn mode.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/commander_panel.hpp"
#include "ui/panel_paint.hpp"
#include "ui/unit_card.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

struct Pixels {
  std::vector<std::uint32_t> words;
  CanvasPixels canvas;
  Pixels(int w, int h) : words(static_cast<std::size_t>(w) * h, 0xDEADBEEFu), canvas{words.data(), w, h} {}
  std::uint32_t at(int x, int y) const { return canvas.at(x, y); }
};

// Opaque red in the sprite's left half, transparent in its right half.
template <std::size_t N> void half_red(std::array<std::uint32_t, N>& sprite, int side) {
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      sprite[static_cast<std::size_t>(y * side + x)] = x < side / 2 ? 0xFFFF0000u : 0u;
    }
  }
}

UnitCardModel unit(int health, int max_health, int side) {
  UnitCardModel card;
  card.valid = true;
  card.health = health;
  card.max_health = max_health;
  card.side = side;
  card.stats = {7, 0, -2};
  card.name = "Archer";
  half_red(card.fallback, kUnitSpriteSide);
  return card;
}

// Distinct icon colours, the rest as a new settings file has them.
HdPalette test_palette() {
  HdPalette palette = default_hd_palette();
  palette[8] = 0x112233;
  palette[10] = 0x778899;
  return palette;
}

struct Probe {
  int x, y;
  std::uint32_t argb;
};

TEST(UnitCard, GoldenPixelsAtBothSizes) {
  struct Case {
    const char* name;
    int w, h;
    bool left;
    UnitCardModel model;
    std::vector<Probe> probes;
  };
  const FontFace no_glyphs;
  const Case cases[] = {
      {"1080p primary, player's side",
       440,
       112,
       true,
       unit(10, 20, 1),
       {
           {0, 50, 0xFF786943},   // left border
           {439, 50, 0xFF786943}, // right border
           {200, 0, 0xFFB39B63},  // top border
           {0, 0, 0xFFB39B63},    // the top runs over the corners
           {200, 111, 0xFF786943},
           {100, 100, 0xFF101C16}, // gradient row 100 of 112
           {13, 15, 0xFF938254},   // portrait frame, top-left
           {94, 96, 0xFF938254},   // portrait frame, bottom-right
           {24, 26, 0xFFFF0000},   // the sprite's opaque half, scaled x 2.5
           {84, 26, 0xFF121E18},   // its transparent half shows the well
           {186, 78, 0xFF000000},  // the bar's track around the fill
           {187, 79, 0xFF89CFF0},  // fill: (240 - 2) x 10 / 20 = 119 wide
           {305, 85, 0xFF89CFF0},
           {306, 85, 0xFF000000},
           {120, 26, 0xFF112233}, // the sword's blade
           {118, 87, 0xFF778899}, // the foot's sole
       }},
      {"1080p secondary, other side",
       440,
       112,
       false,
       unit(3, 4, 0),
       {
           {345, 15, 0xFF938254}, // portrait at 440 - 14 - 80
           {14, 79, 0xFF000000},  // text column from 14: track, then fill from 15
           {15, 79, 0xFFB01020},  // (242 - 2) x 3 / 4 = 180 wide
           {194, 79, 0xFFB01020},
           {195, 79, 0xFF000000},
           {280, 26, 0xFF112233}, // stats at 346 - 78
       }},
      {"720p primary",
       293,
       75,
       true,
       unit(20, 20, 1),
       {
           {0, 40, 0xFF786943},
           {292, 40, 0xFF786943},
           {100, 0, 0xFFB39B63},
           {100, 74, 0xFF786943},
           {8, 10, 0xFF938254}, // frame around 54 pixels at (9, 11)
           {63, 65, 0xFF938254},
           {124, 52, 0xFF000000}, // track at (124, 52), 160 x 6
           {125, 53, 0xFF89CFF0}, // full health: 158 wide
           {282, 56, 0xFF89CFF0},
           {283, 56, 0xFF000000},
       }},
      {"720p secondary",
       293,
       75,
       false,
       unit(1, 2, 0),
       {
           {229, 10, 0xFF938254}, // portrait at 293 - 9 - 54
           {100, 70, 0xFF111D17}, // gradient row 70 of 75
           {10, 53, 0xFFB01020},  // column 9..169: fill 79 wide from 10
           {88, 53, 0xFFB01020},
           {89, 53, 0xFF000000},
       }},
  };
  for (const Case& c : cases) {
    Pixels pixels(c.w, c.h);
    render_unit_card(pixels.canvas, no_glyphs, c.model, c.left, test_palette());
    for (const Probe& p : c.probes) {
      EXPECT_EQ(pixels.at(p.x, p.y), p.argb) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

TEST(UnitCard, NoHealthBarWithoutAMaximum) {
  const FontFace no_glyphs;
  Pixels pixels(440, 112);
  render_unit_card(pixels.canvas, no_glyphs, unit(0, 0, 1), true, default_hd_palette());
  // The bar's rows show the gradient: rows 78 and 80 of 112.
  for (int x = 186; x < 426; ++x) {
    ASSERT_EQ(pixels.at(x, 78), 0xFF0C1914u) << x;
    ASSERT_EQ(pixels.at(x, 80), 0xFF0C1A14u) << x;
  }
}

TEST(UnitCard, InvalidModelsLeaveTheCanvasTransparent) {
  const FontFace no_glyphs;
  Pixels pixels(60, 20);
  UnitCardModel card = unit(5, 9, 1);
  card.valid = false;
  render_unit_card(pixels.canvas, no_glyphs, card, true, default_hd_palette());
  for (const std::uint32_t w : pixels.words) {
    ASSERT_EQ(w, 0u);
  }
}

TEST(PanelIcons, RememberedCoverageDrawsAsTheIconDoes) {
  for (const CanvasIcon icon :
       {CanvasIcon::Sword, CanvasIcon::Bow, CanvasIcon::Foot, CanvasIcon::Star, CanvasIcon::Hourglass}) {
    for (const int size : {7, 24, 42}) {
      Pixels drawn(50, 50), painted(50, 50);
      for (std::size_t i = 0; i < drawn.words.size(); ++i) { // a ground with varied alpha
        drawn.words[i] = painted.words[i] = static_cast<std::uint32_t>(i * 2654435761u);
      }
      draw_icon(drawn.canvas, icon, 10, -3, size, 0x123456);
      paint_icon(painted.canvas, icon, 10, -3, size, 0x123456);
      paint_icon(painted.canvas, icon, 10, -3, 0, 0x123456); // nothing at size 0
      EXPECT_EQ(drawn.words, painted.words) << static_cast<int>(icon) << " at " << size;
    }
  }
}

TEST(TerrainCard, TextsForCostsAndModifiers) {
  struct Case {
    int cost;
    const char* movement;
  };
  for (const Case& c : {Case{0, "Clear"}, Case{2, "Clear"}, Case{3, "Slowed"}, Case{199, "Slowed"},
                        Case{200, "Blocked"}, Case{255, "Blocked"}}) {
    EXPECT_STREQ(terrain_movement_text(c.cost), c.movement) << c.cost;
  }
  EXPECT_EQ(ranged_defence_text(1), "+1");
  EXPECT_EQ(ranged_defence_text(0), "None");
  EXPECT_EQ(ranged_defence_text(-3), "-3");
}

TEST(TerrainCard, HasNoPortrait) {
  const FontFace no_glyphs;
  Pixels pixels(440, 112);
  UnitCardModel card = unit(5, 9, 1);
  card.terrain = true;
  card.name = "Woods";
  render_unit_card(pixels.canvas, no_glyphs, card, true, default_hd_palette());
  EXPECT_EQ(pixels.at(13, 15), 0xFF02110Eu);  // gradient row 15 where a unit's frame would be
  EXPECT_EQ(pixels.at(24, 26), 0xFF04130Fu);  // and row 26 where its sprite would be
  EXPECT_EQ(pixels.at(200, 80), 0xFF0C1A14u); // no health bar
}

using test::WithSystemFont;

// The rows of the card's right margin, inside its border, in the gradient.
void expect_margin_empty(const Pixels& pixels, int from_x) {
  const HdPalette palette = default_hd_palette();
  Pixels plain(pixels.canvas.width, pixels.canvas.height);
  UnitCardModel nothing;
  nothing.valid = true;
  nothing.terrain = true;
  render_unit_card(plain.canvas, FontFace{}, nothing, true, palette);
  for (int y = 1; y < pixels.canvas.height - 1; ++y) {
    for (int x = from_x; x < pixels.canvas.width - 1; ++x) {
      ASSERT_EQ(pixels.at(x, y), plain.at(x, y)) << x << "," << y;
    }
  }
}

TEST_F(WithSystemFont, LongNamesShrinkIntoTheTextColumn) {
  UnitCardModel card = unit(88, 99, 1);
  card.name = "Grand Marshal of the Northern Reaches and All the Lands Beyond";
  HdPalette palette = default_hd_palette();
  palette[5] = 0xFF00FF;
  Pixels pixels(440, 112);
  render_unit_card(pixels.canvas, font_->face, card, true, palette);
  int name = 0;
  for (int y = 0; y < 112; ++y) {
    for (int x = 186; x < 426; ++x) {
      const std::uint32_t p = pixels.at(x, y); // magenta over the dark ground
      name += ((p >> 16) & 0xFF) > 100 && (p & 0xFF) > 100 && ((p >> 8) & 0xFF) < 60 ? 1 : 0;
    }
  }
  EXPECT_GT(name, 50);
  expect_margin_empty(pixels, 426); // the column ends 14 pixels before the edge

  card.terrain = true; // a terrain name keeps within the side margins
  Pixels terrain(440, 112);
  render_unit_card(terrain.canvas, font_->face, card, true, palette);
  expect_margin_empty(terrain, 426);
}

TEST(CommanderPanel, GoldenPixelsAtBothSizes) {
  struct Case {
    int w, h;
    std::vector<Probe> probes;
  };
  const FontFace no_glyphs;
  CommanderModel model;
  model.valid = true;
  model.spirit_points = 5;
  model.turn_points = 2;
  half_red(model.fallback, kPortraitSide);
  const Case cases[] = {
      {268,
       156,
       {
           {0, 100, 0xFF786943},
           {267, 100, 0xFF786943},
           {100, 0, 0xFFB39B63},
           {100, 155, 0xFF786943},
           {200, 150, 0xFF111D17}, // gradient row 150 of 156
           {11, 13, 0xFF938254},   // frame around 128 pixels at (12, 14)
           {140, 142, 0xFF938254},
           {20, 20, 0xFFFF0000},   // the image's left half
           {120, 20, 0xFF121E18},  // its right half: the well
           {175, 47, 0xFF87CBD5},  // the star's centre: 42 pixels at (154, 26)
           {175, 111, 0xFFF0DEB4}, // the hourglass's waist: 42 pixels at (154, 90)
       }},
      {179,
       104,
       {
           {0, 50, 0xFF786943},
           {178, 50, 0xFF786943},
           {150, 100, 0xFF111D17}, // gradient row 100 of 104
           {7, 8, 0xFF938254},     // frame around 85 pixels at (8, 9)
           {93, 94, 0xFF938254},
           {117, 31, 0xFF87CBD5}, // the star's centre: 28 pixels at (103, 17)
       }},
  };
  for (const Case& c : cases) {
    Pixels pixels(c.w, c.h);
    render_commander_panel(pixels.canvas, no_glyphs, model, default_hd_palette());
    for (const Probe& p : c.probes) {
      EXPECT_EQ(pixels.at(p.x, p.y), p.argb) << c.w << "x" << c.h << " at " << p.x << "," << p.y;
    }
  }
}

int count_colour(const Pixels& pixels, std::uint32_t rgb) {
  int n = 0;
  for (const std::uint32_t w : pixels.words) {
    n += w == (0xFF000000u | rgb) ? 1 : 0;
  }
  return n;
}

TEST_F(WithSystemFont, TurnPointsOutlinedInTheTurnModesColour) {
  CommanderModel model;
  model.valid = true;
  model.spirit_points = 40;
  model.turn_points = 8;
  HdPalette palette = default_hd_palette();
  palette[18] = 0x00FF01;
  palette[19] = 0x00FF02;
  palette[20] = 0x00FF03;
  palette[21] = 0x00FF04;
  for (int mode = 0; mode <= 4; ++mode) {
    model.turn_mode = static_cast<TurnMode>(mode);
    Pixels pixels(268, 156);
    render_commander_panel(pixels.canvas, font_->face, model, palette);
    for (int other = 1; other <= 4; ++other) {
      const int n = count_colour(pixels, 0x00FF00u | static_cast<std::uint32_t>(other));
      if (other == mode) {
        EXPECT_GT(n, 20) << "mode " << mode;
      } else {
        EXPECT_EQ(n, 0) << "mode " << mode << " shows " << other;
      }
    }
  }
  // Disorder in the palette of a new settings file.
  model.turn_mode = TurnMode::Disorder;
  Pixels pixels(268, 156);
  render_commander_panel(pixels.canvas, font_->face, model, default_hd_palette());
  EXPECT_GT(count_colour(pixels, 0xEF6565), 20);
  EXPECT_EQ(turn_outline_colour(default_hd_palette(), TurnMode::Disorder), 0xEF6565u);
  EXPECT_FALSE(turn_outline_colour(default_hd_palette(), TurnMode::None).has_value());
}

} // namespace
} // namespace velmora

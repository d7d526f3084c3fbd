// The overlay's drawing facilities: the menu canvas's size and place, the
// label caches, the overlay's mapping of guest pixels, and, in a real
// window over the demo ROM's picture, a label, a panel with an icon, the
// menu canvas and the overlay primitives read back pixel by pixel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "demo_machine.hpp"
#include "game/ui_font.hpp"
#include "host/host_window.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"
#include "ui/labels.hpp"
#include "ui/menu_canvas.hpp"
#include "ui/panel_canvas.hpp"
#include "ui/sdl_overlay.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

TEST(MenuCanvas, FitsThreeQuartersOfTheViewportAtItsDensity) {
  struct Case {
    int w, h;
    float scale;
    int ui_scale;
    double fit;
    int width, height;
    SDL_FRect at;
  };
  const Case cases[] = {
      {1920, 1080, 1, 100, 1.6875, 1215, 810, {352.5f, 135, 1215, 810}},
      {240, 160, 5, 100, 0.25, 900, 600, {30, 20, 180, 120}},       // a small logical viewport scaled up
      {1920, 1080, 1, 140, 2.25, 1620, 1080, {150, 0, 1620, 1080}}, // 140 % caps at the fitted area
      {200, 100, 1, 100, 0.15625, 720, 480, {43.75f, 12.5f, 112.5f, 75}}, // never below one pixel a unit
  };
  for (const Case& c : cases) {
    const MenuCanvasGeometry g = menu_canvas_geometry(c.w, c.h, c.scale, c.scale, c.ui_scale);
    EXPECT_DOUBLE_EQ(g.fit, c.fit) << c.w << "x" << c.h;
    EXPECT_EQ(g.width, c.width) << c.w << "x" << c.h;
    EXPECT_EQ(g.height, c.height) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(g.at.x, c.at.x);
    EXPECT_FLOAT_EQ(g.at.y, c.at.y);
    EXPECT_FLOAT_EQ(g.at.w, c.at.w);
    EXPECT_FLOAT_EQ(g.at.h, c.at.h);
  }
}

TEST(SdlOverlay, SegmentsAndGuestPixels) {
  EXPECT_EQ(fill_circle_segments(5), 12);
  EXPECT_EQ(fill_circle_segments(40), 32);
  EXPECT_EQ(fill_circle_segments(200), 64);
  EXPECT_EQ(arc_segments(1, 3), 8);
  EXPECT_EQ(arc_segments(0.5f, 100), 50);
  EXPECT_EQ(arc_segments(1, 500), 96);

  OverlayGeometry geometry;
  geometry.layout = {40, 20, 480, 320, 2};
  SdlOverlay overlay(nullptr, geometry, 0);
  struct Case {
    float x, y;
    int space;
    float dx, dy;
  };
  for (const Case& c : {Case{10, 20, kDrawableSpace, 10, 20}, Case{0, 0, 0, 40, 20},
                        Case{120, 80, 0, 280, 180}, Case{240, 160, 2, 520, 340}}) {
    const OverlayPoint p = overlay.map_point(c.x, c.y, c.space);
    EXPECT_FLOAT_EQ(p.x, c.dx);
    EXPECT_FLOAT_EQ(p.y, c.dy);
  }
  EXPECT_FLOAT_EQ(overlay.scale_length(3, 0), 6);
  geometry.layout = {};
  SdlOverlay empty(nullptr, geometry, 0);
  EXPECT_FLOAT_EQ(empty.map_point(100, 100, 0).x, 0); // no layout: everything at the origin
  EXPECT_FLOAT_EQ(empty.scale_length(240, 0), 1);
}

using test::WithSystemFont;

TEST_F(WithSystemFont, LabelsAreCachedBySizeAndLowerCasedText) {
  LabelCache cache(3);
  const LabelImage& resume = cache.menu_label(font_->face, "Resume", 20);
  EXPECT_EQ(&cache.menu_label(font_->face, "RESUME", 20), &resume); // one entry for both
  EXPECT_EQ(cache.size(), 1u);
  cache.menu_label(font_->face, "Resume", 30);
  EXPECT_EQ(cache.size(), 2u);
  // Padding ceil(0.15 s) + 2, width ceil(2p + advance), height ceil(1.1 s + 2p).
  EXPECT_EQ(resume.padding, 5);
  EXPECT_EQ(resume.width, static_cast<int>(std::ceil(10 + measure_text(font_->face, "resume", 20))));
  EXPECT_EQ(resume.height, 32);
  EXPECT_DOUBLE_EQ(resume.baseline, 20);
  cache.menu_label(font_->face, "Audio", 20);
  cache.menu_label(font_->face, "Video", 20); // a fourth entry empties the cache first
  EXPECT_EQ(cache.size(), 1u);
}

// A real window showing the demo ROM's picture, with the overlay layers
// drawn over it; the software renderer keeps what was drawn for reading.
class OverlayWindow : public test::WindowWithSystemFont {
protected:
  void SetUp() override {
    open_window(2, "overlay test");
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    ASSERT_TRUE(demo.boot());
    const std::uint64_t target = g_runtime_clock.vblank_starts + 30;
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }

  std::array<int, 3> picture_at(int x, int y) {
    const std::uint8_t* p = demo.machine.ppu().presented_frame().data() + (y * 240 + x) * 3;
    return {p[0], p[1], p[2]};
  }

  test::DemoMachine demo;
};

TEST_F(OverlayWindow, ALabelAndAPanelIconOverTheGame) {
  LabelCache labels(384);
  PanelCanvas panel("icons");
  panel.resize(48, 48);
  panel.draw_icon(CanvasIcon::Star, 0, 0, 48, 0xFF3050E0u);
  window.set_overlay_layer(OverlayLayer::Panels, [&](SDL_Renderer* r) {
    draw_label(r, labels, font_->face, {10, 10, 100, 20}, "HP 20", 16, LabelAlign::Left, 0xFFFFFFFFu);
    ASSERT_TRUE(panel.upload(r));
    const SDL_Rect at{100, 80, 48, 48};
    SDL_RenderCopy(r, panel.texture(), nullptr, &at);
  });
  window.present(demo.machine.ppu().presented_frame().data(), 30);

  // The label's white glyphs inside its rectangle (logical 240 x 160 units).
  int white = 0;
  for (int y = 20; y < 60; ++y) {
    for (int x = 20; x < 220; ++x) {
      const auto p = pixel_at(x, y);
      white += p[0] > 230 && p[1] > 230 && p[2] > 230 ? 1 : 0;
    }
  }
  EXPECT_GT(white, 40);
  // The icon's centre is the panel colour; its empty corner shows the game.
  EXPECT_EQ(pixel_at(2 * (100 + 24), 2 * (80 + 24)), (std::array<int, 3>{0x30, 0x50, 0xE0}));
  EXPECT_EQ(pixel_at(2 * 100 + 1, 2 * 80 + 1), picture_at(100, 80));
  // Away from both, the game's picture.
  EXPECT_EQ(pixel_at(2 * 200, 2 * 140), picture_at(200, 140));
}

TEST_F(OverlayWindow, TheMenuCanvasAndTheGameHookPrimitives) {
  MenuCanvas menu;
  window.set_overlay_layer(OverlayLayer::MenuCanvas, [&](SDL_Renderer* r) {
    menu.draw(r, 100, [](SDL_Renderer* m) {
      SDL_SetRenderDrawColor(m, 20, 40, 200, 255);
      const SDL_FRect panel{300, 200, 120, 80}; // menu units
      SDL_RenderFillRectF(m, &panel);
    });
  });
  window.set_overlay_layer(OverlayLayer::GameHook, [&](SDL_Renderer* r) {
    OverlayGeometry geometry;
    geometry.drawable_width = 480;
    geometry.drawable_height = 320;
    geometry.layout = window.layout();
    SdlOverlay overlay(r, geometry, 0);
    overlay.fill_circle(30, 30, 10, 0xFF00FF00u, 0); // guest pixels
    overlay.line(0, 150, 240, 150, 2, 0xFF0000FFu, 0);
  });
  window.present(demo.machine.ppu().presented_frame().data(), 30);
  // The menu: 720 x 480 units fitted to 240 x 160 logical units at 3/4,
  // centred: its middle is the viewport's middle.
  EXPECT_EQ(pixel_at(240, 160), (std::array<int, 3>{20, 40, 200}));
  EXPECT_EQ(pixel_at(60, 260), picture_at(30, 130));              // outside the menu's panel
  EXPECT_EQ(pixel_at(60, 60), (std::array<int, 3>{0, 255, 0}));   // the circle, guest (30, 30)
  EXPECT_EQ(pixel_at(300, 300), (std::array<int, 3>{255, 0, 0})); // the line, guest y 150
}

} // namespace
} // namespace velmora

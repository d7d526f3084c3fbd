// The expanded view on the fixture game, run on a whole machine: the
// canvas around the guest picture must show what a larger screen would,
// computed here from the world the fixture drew into VRAM (its 512 x 512
// screens hold the whole map); frames the view cannot reproduce fall back
// to the centred picture and are counted.

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "fixture_game.hpp"
#include "game/game_layer.hpp"
#include "game/guest_addresses.hpp"
#include "game/tessaly_view.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

constexpr std::uint16_t kRight = 0x010, kDown = 0x080, kUp = 0x040, kLeft = 0x020, kStart = 0x008;
constexpr int kWorldWidth = 512, kWorldHeight = 384;
// The game's camera range on the fixture's world (x 0..width - 241,
// y 32..height - 225).
constexpr int kCameraMaxX = kWorldWidth - 241, kCameraMinY = 32, kCameraMaxY = kWorldHeight - 225;

class ExpandedView : public ::testing::Test {
protected:
  ExpandedView() {
    view_.set_enabled(true);
    m_.ppu.set_observer(&view_);
  }
  ~ExpandedView() override { m_.ppu.set_observer(nullptr); }

  // Runs `frames` guest frames with `keys` held (active high).
  void run_frames(int frames, std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }

  std::uint16_t io16(std::uint32_t offset) { return m_.bus->io.reg16(offset); }

  Rgb colour(std::uint32_t index) {
    const std::uint32_t c = m_.bus->palette()[2 * index] | (m_.bus->palette()[2 * index + 1] << 8);
    auto widen = [](std::uint32_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); };
    return {widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31)};
  }

  // The palette index of text layer `n` at (x, y) of its own scrolled
  // plane, read from VRAM by the layer's control register (0: transparent).
  std::uint32_t layer_index(int n, int x, int y) {
    const std::uint16_t cnt = io16(0x08 + 2 * static_cast<std::uint32_t>(n));
    const int width = (cnt & 0x4000) ? 512 : 256, height = (cnt & 0x8000) ? 512 : 256;
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    const std::uint32_t tx = static_cast<std::uint32_t>(x) / 8, ty = static_cast<std::uint32_t>(y) / 8;
    const std::uint32_t blocks_across = width == 512 ? 2 : 1;
    const std::uint32_t block = ((cnt >> 8) & 31) + tx / 32 + blocks_across * (ty / 32);
    const std::uint8_t* vram = m_.bus->vram();
    const std::uint32_t at = block * 0x800 + ((ty % 32) * 32 + tx % 32) * 2;
    const std::uint32_t entry = vram[at] | (vram[at + 1] << 8);
    std::uint32_t px = static_cast<std::uint32_t>(x) % 8, py = static_cast<std::uint32_t>(y) % 8;
    px = entry & 0x400 ? 7 - px : px;
    py = entry & 0x800 ? 7 - py : py;
    const std::uint32_t chars = ((cnt >> 2) & 3) * 0x4000;
    if (cnt & 0x80) {
      return vram[chars + (entry & 0x3FF) * 64 + py * 8 + px];
    }
    const std::uint8_t pair = vram[chars + (entry & 0x3FF) * 32 + py * 4 + px / 2];
    const std::uint32_t index = px % 2 ? pair >> 4 : pair & 15;
    return index != 0 ? (entry >> 12) * 16 + index : 0;
  }

  // The colour at world pixel (x, y) from BG1..BG3 as they lie in VRAM
  // (their 512 x 512 screens hold the whole map): the nearest opaque pixel
  // by priority, else the backdrop.
  Rgb world_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= kWorldWidth || y >= kWorldHeight) {
      return colour(0);
    }
    // By priority, then by layer number.
    std::array<int, 3> order{1, 2, 3};
    std::sort(order.begin(), order.end(), [&](int a, int b) {
      return ((io16(0x08 + 2 * a) & 3) << 2 | a) < ((io16(0x08 + 2 * b) & 3) << 2 | b);
    });
    for (const int n : order) {
      if (const std::uint32_t index = layer_index(n, x, y); index != 0) {
        return colour(index);
      }
    }
    return colour(0);
  }

  // The HUD (BG0, priority 0, above everything) at picture pixel (x, y).
  std::optional<Rgb> hud_pixel(int x, int y) {
    const std::uint32_t index = layer_index(0, x + (io16(0x10) & 0x1FF), y + (io16(0x12) & 0x1FF));
    return index != 0 ? std::optional<Rgb>(colour(index)) : std::nullopt;
  }

  Rgb canvas_pixel(int x, int y) {
    const std::uint8_t* p = view_.canvas().data() +
                            (static_cast<std::size_t>(y) * kCanvasWidth + static_cast<std::size_t>(x)) * 3;
    return {p[0], p[1], p[2]};
  }

  // The sprite pixel of an actor at world pixel (x, y), drawn as the
  // fixture puts its actors in OAM: 16 x 16, 4-bit, 1D tiles by kind.
  std::optional<Rgb> actor_pixel(int x, int y, std::uint32_t leave_out = 0) {
    for (std::uint32_t a = 0; a < 4; ++a) {
      const std::uint32_t actor = 0x02000000 + a * 0x140;
      if (actor == leave_out) {
        continue;
      }
      const int lx = x - (static_cast<std::int32_t>(m_.bus->read32(actor + 32)) >> 16);
      const int ly = y - (static_cast<std::int32_t>(m_.bus->read32(actor + 36)) >> 16);
      if (lx < 0 || lx >= 16 || ly < 0 || ly >= 16) {
        continue;
      }
      const std::uint32_t kind = m_.bus->read8(actor + 8);
      const std::uint32_t tile = (kind == 5   ? 0u
                                  : kind == 6 ? 4u
                                              : 8u) +
                                 static_cast<std::uint32_t>((ly / 8) * 2 + lx / 8);
      const std::uint8_t pair =
          m_.bus->vram()[0x10000 + tile * 32 + static_cast<std::uint32_t>((ly % 8) * 4 + (lx % 8) / 2)];
      const std::uint32_t index = lx % 2 ? pair >> 4 : pair & 15;
      if (index != 0) {
        return colour(256 + index);
      }
    }
    return std::nullopt;
  }

  // Every canvas pixel shows what a larger screen would: the world with the
  // actors' sprites, and the HUD over the guest picture's part of it. The
  // game's camera range keeps the world's border band out of sight.
  void expect_canvas_shows_the_world() {
    ASSERT_TRUE(view_.expanded());
    const CanvasPlacement at = view_.placement();
    const int camera_x = at.origin_x + at.left, camera_y = at.origin_y + at.top;
    EXPECT_EQ(camera_x, static_cast<int>(m_.bus->read32(guest::kCameraX)));
    EXPECT_EQ(camera_y, static_cast<int>(m_.bus->read32(guest::kCameraY)));
    int margin_checked = 0, mismatches = 0;
    for (int y = 0; y < kCanvasHeight; ++y) {
      for (int x = 0; x < kCanvasWidth; ++x) {
        const int wx = at.origin_x + x, wy = at.origin_y + y;
        const bool in_picture = x >= at.left && x < at.left + 240 && y >= at.top && y < at.top + 160;
        const std::optional<Rgb> sprite = actor_pixel(wx, wy);
        Rgb expected = sprite.value_or(world_pixel(wx, wy));
        if (in_picture) {
          expected = hud_pixel(x - at.left, y - at.top).value_or(expected);
        } else {
          ++margin_checked;
          sprite_pixels_checked_ += sprite.has_value() ? 1 : 0;
        }
        if (canvas_pixel(x, y) != expected && ++mismatches <= 5) {
          ADD_FAILURE() << "camera (" << camera_x << "," << camera_y << ") canvas (" << x << "," << y
                        << ") world (" << wx << "," << wy << ")" << (in_picture ? " picture" : " margin");
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "camera (" << camera_x << "," << camera_y << ")";
    EXPECT_GT(margin_checked, 18000);
  }

  // Holds the D-pad towards (x, y) until the camera is there (within the
  // fixture's 2-pixel step, or at the edge of the game's camera range).
  void drive_camera_to(int x, int y) {
    for (int frame = 0; frame < 400; ++frame) {
      const int cx = static_cast<int>(m_.bus->read32(guest::kCameraX));
      const int cy = static_cast<int>(m_.bus->read32(guest::kCameraY));
      // An edge of the range may lie an odd number of pixels away: the
      // fixture's clamp takes the camera there.
      const auto toward = [](int target, int at, int low, int high, std::uint16_t less, std::uint16_t more) {
        if (target > at + 1 || (target == high && target > at)) {
          return more;
        }
        return target < at - 1 || (target == low && target < at) ? less : std::uint16_t{0};
      };
      std::uint16_t keys =
          toward(x, cx, 0, kCameraMaxX, kLeft, kRight) | toward(y, cy, kCameraMinY, kCameraMaxY, kUp, kDown);
      const std::uint16_t clamped = (cx == 0 ? kLeft : 0) | (cx == kCameraMaxX ? kRight : 0) |
                                    (cy == kCameraMinY ? kUp : 0) | (cy == kCameraMaxY ? kDown : 0);
      keys &= static_cast<std::uint16_t>(~clamped);
      if (keys == 0) {
        run_frames(1); // the frame drawn at this position
        return;
      }
      run_frames(1, keys);
    }
    FAIL() << "the camera did not reach (" << x << "," << y << ")";
  }

  int sprite_pixels_checked_ = 0;
  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  TessalyView view_{GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                                static_cast<std::uint32_t>(fixture_game.size())}};
};

TEST_F(ExpandedView, TheMarginsContinueTheWorldWhereverTheCameraGoes) {
  run_frames(20); // start-up: the fixture draws its screens
  const std::uint64_t fallbacks_after_boot = view_.fallbacks();
  expect_canvas_shows_the_world(); // camera (96, 64): the picture in the middle
  run_frames(17, kRight);          // camera (130, 64): the cursor straddles the left edge
  expect_canvas_shows_the_world();
  EXPECT_GT(sprite_pixels_checked_, 16);
  // Every class of position, row by row: the left edge, not tile aligned,
  // the middle, past world column 256 and the right edge; the top edge,
  // the middle and past world row 256 down to the bottom edge.
  const int columns[] = {0, 82, 136, 264, kCameraMaxX};
  const int rows[] = {kCameraMinY, 97, kCameraMaxY};
  for (std::size_t row = 0; row < std::size(rows); ++row) {
    for (std::size_t c = 0; c < std::size(columns); ++c) {
      const int x = columns[row % 2 == 0 ? c : std::size(columns) - 1 - c], y = rows[row];
      drive_camera_to(x, y);
      expect_canvas_shows_the_world();
      if (x == 0 && y == kCameraMinY) {
        EXPECT_EQ(view_.placement().left, 0);
        EXPECT_EQ(view_.placement().top, 0);
      }
    }
  }
  // The bottom-right corner: the canvas ends where the world's border band
  // begins.
  EXPECT_EQ(view_.placement().left, 80);
  EXPECT_EQ(view_.placement().top, 20);
  EXPECT_EQ(view_.placement().origin_y + kCanvasHeight, kWorldHeight - 65);
  run_frames(40, kRight | kDown); // held against the corner: nothing changes
  expect_canvas_shows_the_world();
  EXPECT_EQ(view_.fallbacks(), fallbacks_after_boot);
}

// Guest picture pixels in the world's border band (the first 32 rows, the
// last 65 and the last column) take the band's colour; the game's own
// camera never shows them, so the camera is placed past its range here.
TEST_F(ExpandedView, PaintsTheBorderBandOverThePicture) {
  run_frames(20);
  drive_camera_to(kCameraMaxX, kCameraMaxY);
  const auto past_range = [&](int x, int y) {
    // After the fixture's frame logic (it counts its frames last), before
    // the next frame's line 0.
    const std::uint32_t frame = m_.word(0x03000008);
    ASSERT_TRUE(m_.run_until([&] { return m_.word(0x03000008) != frame; }, 1000000));
    m_.bus->write32(guest::kCameraX, static_cast<std::uint32_t>(x));
    m_.bus->write32(guest::kCameraY, static_cast<std::uint32_t>(y));
    m_.bus->write16(0x04000014, static_cast<std::uint16_t>(x));
    m_.bus->write16(0x04000016, static_cast<std::uint16_t>(y));
    run_frames(1);
  };
  past_range(kCameraMaxX + 1, kCameraMaxY + 40);
  ASSERT_TRUE(view_.expanded());
  const CanvasPlacement at = view_.placement();
  const Rgb band{7, 11, 20};
  for (const auto& [x, y] : {std::pair{0, 0}, {0, 119}, {0, 120}, {238, 0}, {239, 0}, {100, 159}}) {
    const int wx = at.origin_x + at.left + x, wy = at.origin_y + at.top + y;
    const bool in_band = wx >= kWorldWidth - 1 || wy >= kWorldHeight - 65;
    EXPECT_EQ(canvas_pixel(at.left + x, at.top + y) == band, in_band) << x << "," << y;
  }
  past_range(100, 0);
  EXPECT_EQ(canvas_pixel(view_.placement().left + 120, view_.placement().top + 31), band);
  EXPECT_NE(canvas_pixel(view_.placement().left + 120, view_.placement().top + 32), band);
}

TEST_F(ExpandedView, SeparatesTheHudFromTheTerrain) {
  view_.set_layering(true);
  run_frames(20);
  ASSERT_TRUE(view_.expanded());
  EXPECT_EQ(view_.blocked() & kBlockedNotSeparable, 0u);
  const CanvasPlacement at = view_.placement();
  int hud_mismatches = 0, base_mismatches = 0, hud_pixels = 0;
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const bool in_picture = x >= at.left && x < at.left + 240 && y >= at.top && y < at.top + 160;
      const int wx = at.origin_x + x, wy = at.origin_y + y;
      const std::uint8_t* b = view_.base().data() +
                              (static_cast<std::size_t>(y) * kCanvasWidth + static_cast<std::size_t>(x)) * 3;
      const Rgb expected = actor_pixel(wx, wy).value_or(world_pixel(wx, wy));
      // The fixture's HUD is an opaque bar of colour 1 over the picture's top
      // 16 lines; where the terrain has that very colour nothing differs.
      const bool hud = in_picture && y - at.top < 16 && expected != colour(1);
      hud_pixels += view_.hud_mask()[static_cast<std::size_t>(y * kCanvasWidth + x)];
      hud_mismatches += (view_.hud_mask()[static_cast<std::size_t>(y * kCanvasWidth + x)] != 0) != hud;
      base_mismatches += Rgb{b[0], b[1], b[2]} != expected;
    }
  }
  EXPECT_GT(hud_pixels, 240 * 14);
  EXPECT_EQ(hud_mismatches, 0);
  EXPECT_EQ(base_mismatches, 0); // under the HUD too: the terrain the HUD covers

  m_.bus->write8(0x03007081, 0); // BG1 shown, but the game no longer draws it from its map
  run_frames(2);
  EXPECT_NE(view_.blocked() & kBlockedNotSeparable, 0u);
}

// Unit 1 walks right one pixel a frame while A is held: the view lifts it
// out of the base image; the picture behind it is the terrain (checked
// against the reference render), its own pixels are its sprite's.
TEST_F(ExpandedView, LiftsTheWalkingUnitOutOfTheBase) {
  constexpr std::uint16_t kA = 0x001;
  constexpr std::uint32_t kUnit = 0x02000140;
  view_.set_layering(true);
  run_frames(20);
  EXPECT_FALSE(view_.unit_layer().present);
  run_frames(3, kA);
  const UnitLayer& unit = view_.unit_layer();
  ASSERT_TRUE(unit.present);
  const int world_x = static_cast<std::int32_t>(m_.bus->read32(kUnit + 32)) >> 16;
  const int world_y = static_cast<std::int32_t>(m_.bus->read32(kUnit + 36)) >> 16;
  EXPECT_EQ(unit.world_x, world_x);
  EXPECT_EQ(unit.world_y, world_y);
  EXPECT_EQ(unit.identity, m_.bus->read8(kUnit + 8) << 16 | m_.bus->read8(kUnit + 10));
  const CanvasPlacement at = view_.placement();
  int unit_pixels = 0, mismatches = 0;
  for (int y = 0; y < kCanvasHeight; ++y) {
    for (int x = 0; x < kCanvasWidth; ++x) {
      const int wx = at.origin_x + x, wy = at.origin_y + y;
      const std::uint8_t* b = unit.behind.data() + (static_cast<std::size_t>(y) * kCanvasWidth + x) * 3;
      const Rgb behind = actor_pixel(wx, wy, kUnit).value_or(world_pixel(wx, wy));
      mismatches += Rgb{b[0], b[1], b[2]} != behind;
      const int bx = x - unit.box_x, by = y - unit.box_y;
      const bool in_box = bx >= 0 && by >= 0 && bx < unit.box_width && by < unit.box_height;
      const std::uint32_t own = in_box ? unit.unit[static_cast<std::size_t>(by * unit.box_width + bx)] : 0u;
      const std::optional<Rgb> sprite = actor_pixel(wx, wy);
      const bool shows_unit = sprite && *sprite != behind &&
                              !actor_pixel(wx, wy, kUnit); // the unit's own pixel, not another actor's
      if (shows_unit) {
        ++unit_pixels;
        mismatches += own != (0xFF000000u | (*sprite)[0] << 16 | (*sprite)[1] << 8 | (*sprite)[2]);
      } else {
        mismatches += own != 0;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(unit_pixels, 100);
  EXPECT_EQ(unit.box_x, world_x - at.origin_x);
  EXPECT_EQ(unit.box_y, world_y - at.origin_y);

  // A pause of two frames keeps the unit; a third drops it.
  run_frames(2);
  EXPECT_TRUE(view_.unit_layer().present);
  run_frames(1);
  EXPECT_FALSE(view_.unit_layer().present);

  // Under a fade to black the unit's box is still its own 16 x 16 pixels.
  m_.bus->write16(0x04000050, 0x00FF | 0x00C0); // every layer and the backdrop darken
  m_.bus->write16(0x04000054, 8);
  run_frames(3, kA);
  ASSERT_TRUE(view_.unit_layer().present);
  EXPECT_LE(view_.unit_layer().box_width, 16);
  EXPECT_LE(view_.unit_layer().box_height, 16);
}

// Switched off, the unit motion lifts nothing: the walking unit stays in
// the base image.
TEST_F(ExpandedView, WithoutUnitMotionTheWalkingUnitStaysInTheBase) {
  constexpr std::uint16_t kA = 0x001;
  ViewSwitches switches;
  switches.unit_motion = false;
  TessalyView still(GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                                static_cast<std::uint32_t>(fixture_game.size())},
                    switches);
  still.set_enabled(true);
  still.set_layering(true);
  m_.ppu.set_observer(&still);
  run_frames(20);
  run_frames(3, kA);
  EXPECT_GT(still.expanded_frames(), 0u) << "the view ran";
  EXPECT_EQ(still.blocked() & kBlockedNotSeparable, 0u) << "and made its layers";
  EXPECT_FALSE(still.unit_layer().present);
  m_.ppu.set_observer(&view_);
}

TEST_F(ExpandedView, FramesItCannotReproduceAreShownCentredAndCounted) {
  run_frames(20);
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint16_t value;
  };
  const std::uint16_t dispcnt = io16(0x00);
  const Case cases[] = {
      {"OBJ window", 0x04000000, static_cast<std::uint16_t>(dispcnt | 0x8000)},
      {"BG mode 1", 0x04000000, static_cast<std::uint16_t>(dispcnt | 1)},
      {"BG1 mosaic", 0x0400000A, static_cast<std::uint16_t>(io16(0x0A) | 0x40)},
      {"a window hiding BG2", 0x04000000, static_cast<std::uint16_t>(dispcnt | 0x2000)},
  };
  m_.bus->write16(0x0400004C, 0x0011); // mosaic sizes for the BG case (OBJ part 0: not full screen)
  for (const Case& c : cases) {
    const std::uint16_t before = m_.bus->read16(c.address);
    const std::uint64_t fallbacks = view_.fallbacks();
    m_.bus->write16(c.address, c.value);
    run_frames(2);
    EXPECT_EQ(view_.fallbacks(), fallbacks + 2) << c.what;
    EXPECT_FALSE(view_.expanded()) << c.what;
    EXPECT_EQ(view_.placement().left, 40) << c.what;
    EXPECT_EQ(canvas_pixel(40, 10),
              (Rgb{m_.ppu.presented_frame()[0], m_.ppu.presented_frame()[1], m_.ppu.presented_frame()[2]}))
        << c.what;
    EXPECT_EQ(canvas_pixel(0, 0), (Rgb{0, 0, 0})) << c.what;
    m_.bus->write16(c.address, before);
    run_frames(1);
    EXPECT_TRUE(view_.expanded()) << c.what;
  }
}

TEST_F(ExpandedView, CombatMirrorsThePictureIntoTheMargins) {
  run_frames(20);
  run_frames(1, kStart);
  run_frames(2);
  ASSERT_EQ(m_.bus->read32(guest::kScene), 8u);
  EXPECT_TRUE(view_.expanded());
  EXPECT_TRUE(view_.blocked() & kBlockedCombat);
  auto guest = [&](int x, int y) {
    const std::uint8_t* g = m_.ppu.presented_frame().data() +
                            (static_cast<std::size_t>(y) * 240 + static_cast<std::size_t>(x)) * 3;
    return Rgb{g[0], g[1], g[2]};
  };
  const int pairs[][4] = {
      {0, 10, 39, 0}, {39, 10, 0, 0}, {319, 179, 200, 150}, {100, 0, 60, 9}, {279, 169, 239, 159}};
  for (const auto& p : pairs) {
    EXPECT_EQ(canvas_pixel(p[0], p[1]), guest(p[2], p[3])) << p[0] << "," << p[1];
  }
}

TEST_F(ExpandedView, AnAllBlackPaletteBlocksTheCameraLayer) {
  run_frames(20);
  EXPECT_FALSE(view_.blocked() & kBlockedSceneCut);
  run_frames(1, 0x200); // L: the fixture cuts to black
  run_frames(2);
  EXPECT_TRUE(view_.blocked() & kBlockedSceneCut);
  run_frames(40);
  EXPECT_FALSE(view_.blocked() & kBlockedSceneCut);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

TEST(GameLayer, CountsTheGamesDrawCallsPerActor) {
  test::TestMachine m{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                      minimal_bios_image()};
  GameLayer layer(GuestMemory{m.bus->iwram(), m.bus->ewram(), fixture_game.data(),
                              static_cast<std::uint32_t>(fixture_game.size())},
                  m.ppu);
  layer.set_expanded_view(true);
  const std::uint64_t target = g_runtime_clock.vblank_starts + 30;
  while (g_runtime_clock.vblank_starts < target) {
    machine_run(100000);
  }
  // The fixture draws each unit once a frame; the cursor is not drawn.
  EXPECT_EQ(layer.view().draw_count(0x02000000), 0u);
  for (std::uint32_t unit = 1; unit <= 3; ++unit) {
    EXPECT_EQ(layer.view().draw_count(0x02000000 + unit * 0x140), 1u) << "unit " << unit;
  }
  layer.set_expanded_view(false);
  machine_run(300000);
  EXPECT_EQ(layer.view().draw_count(0x02000140), 1u); // not counted while the view is off: unchanged
}

} // namespace
} // namespace velmora

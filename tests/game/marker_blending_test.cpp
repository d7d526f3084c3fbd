// Flickering markers shown steady: the flicker list from the effect
// actors' cells, the two OAM tables for a line (for plain and affine
// sprites), the sprite cache and its lines, and the fixture game's
// situation 18, where the game shows two markers on alternate frames.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "captured_output.hpp"
#include "fixture_game.hpp"
#include "game/marker_blending.hpp"
#include "game/tessaly_view.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

std::uint16_t half(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void put_entry(std::uint8_t* oam, std::size_t index, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2) {
  std::uint8_t* e = oam + index * 8;
  e[0] = static_cast<std::uint8_t>(a0);
  e[1] = static_cast<std::uint8_t>(a0 >> 8);
  e[2] = static_cast<std::uint8_t>(a1);
  e[3] = static_cast<std::uint8_t>(a1 >> 8);
  e[4] = static_cast<std::uint8_t>(a2);
  e[5] = static_cast<std::uint8_t>(a2 >> 8);
}

// The picture unit skips an entry whose attribute 0 has bit 9 without bit 8.
bool drawn(std::uint16_t attr0) { return (attr0 & 0x0300) != 0x0200; }

TEST(MarkerTables, HideAndShowTheListedEntriesOfEitherKind) {
  // The game's shown entries: a plain 16 x 16 sprite and an affine one in
  // a double-size box (group 30).
  const FlickerEntry plain{0x0030, 0x4028, 0x1780};
  const FlickerEntry affine{0x0048 | 0x0300, 0x4000 | (30 << 9) | 0x0088, 0x1780};
  struct Case {
    const char* what;
    std::uint16_t attr0, attr1, attr2;
    bool matches;
    std::uint16_t shown_kind; // bits 8-9 of the shown table's entry
  };
  const Case cases[] = {
      {"plain, shown", 0x0030, 0x4028, 0x1780, true, 0x0000},
      {"plain, hidden by the game", 0x0230, 0x4028, 0x1780, true, 0x0000},
      {"plain with the mosaic bit", 0x1030, 0x4028, 0x1780, true, 0x0000},
      {"affine double size, shown", 0x0348, affine.attr1, 0x1780, true, 0x0300},
      {"affine, hidden by the game", 0x0248, affine.attr1, 0x1780, true, 0x0300},
      {"affine written without double size", 0x0148, affine.attr1, 0x1780, true, 0x0300},
      {"another tile", 0x0030, 0x4028, 0x1781, false, 0},
      {"another line", 0x0031, 0x4028, 0x1780, false, 0},
      {"another column", 0x0030, 0x4029, 0x1780, false, 0},
      {"another shape", 0x4030, 0x4028, 0x1780, false, 0},
  };
  const std::vector<FlickerEntry> list{plain, affine};
  for (const Case& c : cases) {
    OamTable oam{};
    put_entry(oam.data(), 7, c.attr0, c.attr1, c.attr2);
    put_entry(oam.data(), 8, 0x0010, 0x0010, 0x0002); // an entry of no marker
    oam[7 * 8 + 6] = 0xB5;                            // an affine parameter stays as it is
    OamTable hidden{}, shown{};
    derive_marker_tables(oam.data(), list, hidden, shown);
    const std::uint16_t a = half(hidden.data() + 56), b = half(shown.data() + 56);
    if (!c.matches) {
      EXPECT_EQ(hidden, oam) << c.what;
      EXPECT_EQ(shown, oam) << c.what;
      continue;
    }
    EXPECT_FALSE(drawn(a)) << c.what;
    EXPECT_TRUE(drawn(b)) << c.what;
    EXPECT_EQ(b & 0x0300, c.shown_kind) << c.what;
    EXPECT_EQ(a & ~0x0300, c.attr0 & ~0x0300) << c.what; // the rest as the game wrote it
    EXPECT_EQ(b & ~0x0300, c.attr0 & ~0x0300) << c.what;
    for (std::size_t i = 0; i < oam.size(); ++i) {
      if (i != 56 && i != 57) {
        ASSERT_EQ(hidden[i], oam[i]) << c.what << " byte " << i;
        ASSERT_EQ(shown[i], oam[i]) << c.what << " byte " << i;
      }
    }
  }
}

MarginSprite effect_cell(int x, int y) {
  MarginSprite s;
  s.x = x;
  s.y = y;
  s.shape = 1;
  s.size = 2;
  s.flags = 0x04 | 0x01 | 0x10; // priority 1, flipped across, 8-bit colour
  s.bank = 3;
  s.obj_tile = 900;
  s.effect = true;
  return s;
}

TEST(FlickerList, HoldsTheEntriesTheGameWritesForEffectCells) {
  MarginSprite plain = effect_cell(110, 95);
  MarginSprite turned = effect_cell(300, 60);
  turned.affine = true;
  turned.double_size = true;
  turned.affine_group = 30;
  MarginSprite unit = effect_cell(120, 100);
  unit.effect = false;
  const std::vector<FlickerEntry> list = build_flicker_list({plain, unit, turned}, 100, 80);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (FlickerEntry{0x4000 | 0x2000 | 15, 0x8000 | 0x1000 | 10, (3 << 12) | (1 << 10) | 900}));
  EXPECT_EQ(list[1], (FlickerEntry{0x4000 | 0x2000 | 0x0300 | 236, 0x8000 | (30 << 9) | 200,
                                   (3 << 12) | (1 << 10) | 900}));

  std::vector<MarginSprite> many(kMostFlickerEntries, plain);
  EXPECT_EQ(build_flicker_list(many, 0, 0).size(), kMostFlickerEntries);
  many.push_back(plain);
  EXPECT_THROW(build_flicker_list(many, 0, 0), ViewUnsupported);
}

TEST(MarkerTables, TheCacheReusesTheTablesWhileOamAndListStay) {
  OamTable oam{};
  put_entry(oam.data(), 3, 0x0030, 0x4028, 0x1780);
  std::vector<FlickerEntry> list{{0x0030, 0x4028, 0x1780}};
  for (const bool cache : {false, true}) {
    MarkerTables tables;
    tables.set_cache(cache);
    tables.update(oam.data(), list);
    const OamTable first_hidden = tables.hidden();
    tables.update(oam.data(), list); // the same line again
    EXPECT_EQ(tables.hidden(), first_hidden);
    oam[3 * 8 + 2] ^= 1; // the marker moved: no longer listed
    tables.update(oam.data(), list);
    EXPECT_TRUE(drawn(half(tables.hidden().data() + 24)));
    list[0].attr1 ^= 1; // and the list follows it
    tables.update(oam.data(), list);
    EXPECT_FALSE(drawn(half(tables.hidden().data() + 24)));
    EXPECT_EQ(tables.statistics().calls, 4u);
    EXPECT_EQ(tables.statistics().hits, cache ? 1u : 0u) << cache;

    const test::Captured printed = test::capture_output([&] {
      tables.print_statistics();
      tables.print_time();
      return 0;
    });
    EXPECT_EQ(printed.err.substr(0, printed.err.find('\n') + 1),
              std::string("[dither-oam] cache=") + (cache ? "1" : "0") + " calls=4 hits=" +
                  (cache ? "1" : "0") + " misses=" + (cache ? "3" : "4") + " key_bytes=3856\n");
    EXPECT_NE(printed.err.find(std::string("\n[dither-oam-time] cache=") + (cache ? "1" : "0") +
                               " calls=4 total_ns="),
              std::string::npos)
        << printed.err;
  }
}

constexpr std::uint16_t kR = 0x100, kRight = 0x010, kDown = 0x080, kStart = 0x008;
constexpr int kMarkerSituation = 18;

// The fixture game with the expanded view watching it.
class FlickeringMarkers : public ::testing::Test {
protected:
  explicit FlickeringMarkers(const ViewSwitches& switches = {}) : view_(guest(), switches) {
    view_.set_enabled(true);
    view_.set_marker_switches({true, false});
    m_.ppu.set_observer(&view_);
  }
  ~FlickeringMarkers() override { m_.ppu.set_observer(nullptr); }

  GuestMemory guest() {
    return GuestMemory{m_.bus->iwram(), m_.bus->ewram(), fixture_game.data(),
                       static_cast<std::uint32_t>(fixture_game.size())};
  }

  void run_frames(int frames, std::uint16_t keys = 0) {
    m_.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
    const std::uint64_t target = g_runtime_clock.vblank_starts + static_cast<std::uint64_t>(frames);
    while (g_runtime_clock.vblank_starts < target) {
      machine_run(100000);
    }
  }
  void go_to_situation(int situation) {
    while (static_cast<int>(m_.word(0x0300000C)) != situation) {
      run_frames(1, kR);
      run_frames(1);
    }
    run_frames(3);
  }

  // The guest picture's part of the canvas, 240 x 160 RGB24.
  std::vector<std::uint8_t> canvas_picture() const {
    std::vector<std::uint8_t> out(240 * 160 * 3);
    const CanvasPlacement at = view_.placement();
    for (int y = 0; y < 160; ++y) {
      const std::uint8_t* row =
          view_.canvas().data() + (static_cast<std::size_t>(y + at.top) * kCanvasWidth + at.left) * 3;
      std::copy(row, row + 240 * 3, out.begin() + y * 240 * 3);
    }
    return out;
  }
  std::vector<std::uint8_t> guest_picture() const {
    return {m_.ppu.presented_frame().begin(), m_.ppu.presented_frame().end()};
  }

  test::TestMachine m_{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                       minimal_bios_image()};
  TessalyView view_;
};

TEST_F(FlickeringMarkers, LinesRenderTwiceOnlyWhileEffectActorsAreThere) {
  run_frames(20);
  EXPECT_TRUE(view_.expanded());
  EXPECT_FALSE(view_.blended());
  EXPECT_EQ(view_.marker_renders(), 0u) << "no effect actor: each line rendered once";

  go_to_situation(kMarkerSituation);
  std::uint64_t before = view_.marker_renders();
  run_frames(2);
  EXPECT_TRUE(view_.blended());
  EXPECT_EQ(view_.marker_renders() - before, 2u * 2 * 160);

  view_.set_marker_switches({false, false}); // blend off
  run_frames(1);
  before = view_.marker_renders();
  run_frames(2);
  EXPECT_FALSE(view_.blended());
  EXPECT_EQ(view_.marker_renders(), before);

  view_.set_marker_switches({true, false});
  run_frames(1, kStart); // combat
  run_frames(2);
  before = view_.marker_renders();
  run_frames(2);
  EXPECT_FALSE(view_.blended());
  EXPECT_EQ(view_.marker_renders(), before);
}

// The plain ring is shown on even frames, the affine ring (a double-size
// box, so hiding it by bit 9 alone would leave it drawn) on odd ones. In
// both frames each shows at half intensity: the mean of the picture with
// and without it, byte for byte, and that is the whole picture.
TEST_F(FlickeringMarkers, AMarkerShownEveryOtherFrameIsHalfVisibleInBoth) {
  run_frames(20);
  go_to_situation(kMarkerSituation);
  run_frames(1);
  const std::vector<std::uint8_t> guest1 = guest_picture(), canvas1 = canvas_picture();
  EXPECT_TRUE(view_.blended());
  run_frames(1);
  const std::vector<std::uint8_t> guest2 = guest_picture(), canvas2 = canvas_picture();
  EXPECT_TRUE(view_.blended());

  struct Marker {
    const char* what;
    int left, top, size; // its box on the guest screen
  };
  const int camera_x = static_cast<int>(m_.word(0x03001BB0)),
            camera_y = static_cast<int>(m_.word(0x03001BB4));
  const Marker markers[] = {{"plain ring", 136 - camera_x, 112 - camera_y, 16},
                            {"affine ring", 232 - camera_x, 136 - camera_y, 32}};
  for (const Marker& k : markers) {
    int differing = 0;
    for (int y = k.top; y < k.top + k.size; ++y) {
      for (int x = k.left; x < k.left + k.size; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * 240 + static_cast<std::size_t>(x)) * 3;
        differing += std::equal(guest1.begin() + at, guest1.begin() + at + 3, guest2.begin() + at) ? 0 : 1;
      }
    }
    EXPECT_GT(differing, 40) << k.what << ": the game shows it in one of the two frames";
  }
  int mismatches = 0;
  for (std::size_t i = 0; i < canvas1.size(); ++i) {
    const auto mean = static_cast<std::uint8_t>((guest1[i] + guest2[i] + 1) >> 1);
    if ((canvas1[i] != mean || canvas2[i] != mean) && ++mismatches <= 5) {
      const std::size_t pixel = i / 3;
      ADD_FAILURE() << "picture (" << pixel % 240 << "," << pixel / 240 << ") channel " << i % 3 << ": "
                    << int{canvas1[i]} << ", " << int{canvas2[i]} << " for the mean " << int{mean};
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// For camera smoothing the terrain with its sprites (the base image) is
// presented apart from the HUD: the markers are half visible there too,
// the base matching the picture wherever no HUD covers it.
TEST_F(FlickeringMarkers, TheBaseImageShowsTheMarkersHalfVisibleToo) {
  view_.set_layering(true);
  run_frames(20);
  go_to_situation(kMarkerSituation);
  std::vector<std::uint8_t> bases[2];
  for (std::vector<std::uint8_t>& base : bases) {
    run_frames(1);
    ASSERT_TRUE(view_.blended());
    ASSERT_EQ(view_.blocked() & kBlockedNotSeparable, 0u);
    base = view_.base();
    int mismatches = 0, compared = 0;
    for (std::size_t pixel = 0; pixel < view_.hud_mask().size(); ++pixel) {
      if (view_.hud_mask()[pixel] == 0) {
        ++compared;
        mismatches += std::equal(base.begin() + pixel * 3, base.begin() + pixel * 3 + 3,
                                 view_.canvas().begin() + pixel * 3)
                          ? 0
                          : 1;
      }
    }
    EXPECT_GT(compared, 320 * 150);
    EXPECT_EQ(mismatches, 0);
  }
  EXPECT_TRUE(bases[0] == bases[1]) << "steady from frame to frame";
}

// Beside the picture the view draws the effect actors itself: half
// visible there too, over what the margin shows without them.
TEST_F(FlickeringMarkers, MarkersInTheMarginsAreHalfVisible) {
  run_frames(20);
  go_to_situation(kMarkerSituation);
  run_frames(32, kRight); // the camera at x 160: the plain ring lies left of the picture
  run_frames(2);
  ASSERT_TRUE(view_.blended());
  const CanvasPlacement at = view_.placement();
  const int x = 136 - at.origin_x, y = 112 - at.origin_y; // the ring's top-left pixel: its colour 1
  ASSERT_LT(x + 16, at.left);
  const std::uint8_t* p = view_.canvas().data() + (static_cast<std::size_t>(y) * kCanvasWidth + x) * 3;
  const std::array<std::uint8_t, 3> blended{p[0], p[1], p[2]};
  view_.set_marker_switches({false, false});
  run_frames(2);
  ASSERT_EQ(view_.placement().origin_x, at.origin_x);
  const std::array<std::uint8_t, 3> behind{p[0], p[1], p[2]}; // no effect actors without blending
  const std::array<std::uint8_t, 3> yellow{255, 255, 0};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(blended[c], (behind[c] + yellow[c] + 1) >> 1) << c;
  }
}

// The same run with the sprite cache and without: every frame the same.
TEST(SpriteCache, NeverChangesAPixel) {
  std::vector<std::vector<std::uint8_t>> runs[2];
  MarkerStatistics statistics[2];
  for (int cache = 0; cache < 2; ++cache) {
    test::TestMachine m{std::vector<std::uint8_t>(fixture_game.begin(), fixture_game.end()),
                        minimal_bios_image()};
    TessalyView view(GuestMemory{m.bus->iwram(), m.bus->ewram(), fixture_game.data(),
                                 static_cast<std::uint32_t>(fixture_game.size())});
    view.set_enabled(true);
    view.set_marker_switches({true, cache == 1});
    m.ppu.set_observer(&view);
    const auto frames = [&](int n, std::uint16_t keys, bool keep) {
      m.bus->io.set_host_keys(static_cast<std::uint16_t>(~keys & 0x3FF));
      for (int i = 0; i < n; ++i) {
        const std::uint64_t target = g_runtime_clock.vblank_starts + 1;
        while (g_runtime_clock.vblank_starts < target) {
          machine_run(100000);
        }
        if (keep) {
          runs[cache].push_back(view.canvas());
        }
      }
    };
    frames(20, 0, false);
    while (m.word(0x0300000C) != kMarkerSituation) {
      frames(1, kR, false);
      frames(1, 0, false);
    }
    frames(4, 0, true);
    frames(6, kRight, true);
    frames(4, kDown, true);
    frames(3, 0, true);
    EXPECT_TRUE(view.blended());
    statistics[cache] = view.marker_tables().statistics();
    m.ppu.set_observer(nullptr);
  }
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t f = 0; f < runs[0].size(); ++f) {
    EXPECT_TRUE(runs[0][f] == runs[1][f]) << "frame " << f;
  }
  EXPECT_EQ(statistics[0].calls, statistics[1].calls);
  EXPECT_EQ(statistics[0].hits, 0u);
  EXPECT_GT(statistics[1].hits, statistics[1].calls / 2) << "the markers' lines repeat";
}

} // namespace
} // namespace velmora

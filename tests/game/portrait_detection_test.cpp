// The game's portraits found in the picture: every key decoded from the
// fixture game's ROM matches the pixels its source describes (raw and
// run-length), and the observer finds portraits drawn at full and half
// brightness, never one cut by the frame's edge, keeps what it found where
// nothing changed and searches again where something did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "fixture_game.hpp"
#include "game/portrait_index.hpp"
#include "game/portrait_keys.hpp"
#include "game/portrait_observer.hpp"
#include "game/portrait_signature.hpp"

namespace velmora {
namespace {

// Expects a 5-bit channel, 0 to 31. Copying the top three bits into the bottom maps 0 to 0 and 31
// to 255; 16 becomes 132.
std::uint32_t widen(std::uint32_t c) { return (c << 3) | (c >> 2); }
// Red sits in the low five bits of the source colour and ends up in the top byte of 0xRRGGBB.
std::uint32_t rgb_of(std::uint32_t bgr) {
  return widen(bgr & 31) << 16 | widen((bgr >> 5) & 31) << 8 | widen((bgr >> 10) & 31);
}

// Key K's portrait as the fixture's source states it ("HD portraits").
std::uint32_t fixture_palette(int k, int i) {
  if (i == 0) {
    return 0;
  }
  // Colour 1 spells the key in base 6, so it differs from key to key: key 41 gives 5, 0, 1. Its
  // channels stay at 5 or below, so it can't equal a later colour, whose channels run from 10 to
  // 31.
  if (i == 1) {
    return static_cast<std::uint32_t>(k % 6 | (k / 6 % 6) << 5 | (k / 36) << 10);
  }
  return static_cast<std::uint32_t>((10 + (i * 5 + k * 3) % 22) | (10 + (i * 7 + k * 5) % 22) << 5 |
                                    (10 + (i * 3 + k * 11) % 22) << 10);
}
// Returns 1 to 15, never 0, so palette entry 0 does not appear in a portrait.
int fixture_tile_pixel(int t, int x, int y) {
  switch (t) {
  case 0:
    return 1;
  case 1:
    return 2 + (x + y) % 7;
  case 2:
    return 9 + (3 * x + y) % 7;
  default:
    return (x + y) % 3 == 0 ? 1 : 2 + (x * y + x) % 14;
  }
}
// Rebuilds the picture tile by tile, numbering tiles row by row. Pattern and flips depend on both
// tile and key. Key 4 at size 40, row 0, column 24: n is 3, pattern 3, both flips set, so x and y
// are 7 and the colour index is 2 + 56 % 14 = 2.
std::vector<std::uint32_t> fixture_portrait(int k, int size) {
  const int grid = size / 8;
  std::vector<std::uint32_t> out(static_cast<std::size_t>(size * size));
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const int n = (i / 8) * grid + j / 8;
      const bool h = (n + k) % 3 == 1, v = (5 * n + k) % 4 == 3;
      const int x = h ? 7 - j % 8 : j % 8, y = v ? 7 - i % 8 : i % 8;
      out[static_cast<std::size_t>(i * size + j)] =
          rgb_of(fixture_palette(k, fixture_tile_pixel((n + k) % 4, x, y)));
    }
  }
  return out;
}

std::span<const std::uint8_t> rom() { return {fixture_game.data(), fixture_game.size()}; }

TEST(PortraitSignatures, EveryKeyDecodesToThePixelsTheFixtureDescribes) {
  std::vector<PortraitSignature> all;
  std::string error;
  ASSERT_TRUE(decode_all_portraits(rom(), all, error)) << error;
  ASSERT_EQ(all.size(), 136u);
  // Keys 3, 41 (run-length) and 4, 40, 10 (raw): the ones the fixture shows.
  for (const int key : {3, 4, 10, 40, 41, 67}) {
    for (const int size : {40, 32}) {
      // Each key has two neighbouring entries, size 40 before size 32, so key 41 at size 32 is
      // entry 83 and key 67 fills the last two of the 136.
      const PortraitSignature& s = all[static_cast<std::size_t>(2 * key + (size == 32 ? 1 : 0))];
      EXPECT_EQ(s.key, key);
      EXPECT_EQ(s.size, size);
      EXPECT_EQ(s.rgb, fixture_portrait(key, size)) << "key " << key << " size " << size;
    }
  }
}

TEST(PortraitSignatures, ListPixelsRarestColourFirstThenByIndex) {
  PortraitSignature s;
  std::string error;
  ASSERT_TRUE(decode_portrait(rom(), 6, 3, 40, s, error)) << error;
  std::map<std::uint32_t, int> counts;
  for (const std::uint32_t c : s.rgb) {
    ++counts[c];
  }
  ASSERT_EQ(s.order.size(), 1600u);
  for (std::size_t i = 1; i < s.order.size(); ++i) {
    const int before = counts[s.order[i - 1].rgb], now = counts[s.order[i].rgb];
    // Both comparisons are strict, so a pixel listed twice would fail here as well as one out of
    // order.
    ASSERT_TRUE(before < now || (before == now && s.order[i - 1].index < s.order[i].index)) << i;
    ASSERT_EQ(s.order[i].rgb, s.rgb[s.order[i].index]);
  }
}

TEST(PortraitSignatures, AResourceThatDoesNotDecodeStopsTheWholeSetWithItsReason) {
  struct Case {
    const char* what;
    std::uint32_t at;
    std::vector<std::uint8_t> bytes;
    const char* error;
  };
  const std::uint32_t kind6_table = 0x00A0C18C;
  // Key 3 (run-length): its 40 x 40 stream starts 92 bytes into the resource.
  std::uint32_t records = 0;
  for (int i = 0; i < 4; ++i) {
    // Addresses are stored low byte first and count from 0x08000000, where the ROM is mapped; that
    // base is subtracted below to get an offset into the image.
    records |= std::uint32_t{fixture_game[kind6_table + static_cast<std::uint32_t>(i)]} << (8 * i);
  }
  const std::uint32_t rec3 = records - 0x08000000u + 3 * 232 + 228;
  std::uint32_t resource = 0;
  for (int i = 0; i < 4; ++i) {
    resource |= std::uint32_t{fixture_game[rec3 + static_cast<std::uint32_t>(i)]} << (8 * i);
  }
  const std::uint32_t stream = resource - 0x08000000u + 92;
  // The patches are little-endian too: the first makes the table address 0x09FFFFF0. In the last
  // two, only the low byte of the stream's length changes. A 4-bit tile takes 32 bytes, which 0x28
  // (40) does not divide into, while 0xA0 (160) does, so that length passes the header check and
  // the data runs out instead.
  const Case cases[] = {
      {"a character table outside the ROM",
       kind6_table,
       {0xF0, 0xFF, 0xFF, 0x09},
       "Portrait resource outside ROM"},
      {"a resource outside the ROM", rec3, {0x00, 0x00, 0x00, 0x0A}, "Portrait resource outside ROM"},
      {"a stream without the run-length mark", stream, {0x10}, "Invalid portrait RLE header"},
      {"a length of no whole tiles", stream + 1, {0x28}, "Invalid portrait RLE header"},
      {"a stream that ends early", stream + 1, {0xA0}, "Truncated RLE control"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps one patch from causing the next case's error and leaves the
    // shared ROM intact.
    std::vector<std::uint8_t> broken(fixture_game.begin(), fixture_game.end());
    std::copy(c.bytes.begin(), c.bytes.end(), broken.begin() + c.at);
    std::vector<PortraitSignature> all;
    std::string error;
    EXPECT_FALSE(decode_all_portraits(broken, all, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(PortraitTint, LevelsScaleTheFiveBitChannels) {
  EXPECT_EQ(tint_rgb(0xFFFFFF, 16), 0xFFFFFFu);
  EXPECT_EQ(tint_rgb(0xFFFFFF, 8), 0x7B7B7Bu); // 31 -> 15 -> 123
  EXPECT_EQ(tint_rgb(0x84FF29, 8), 0x427B10u); // 16 -> 8, 31 -> 15, 5 -> 2
  // 31 * 1 / 16 truncates to 1, which widens to 8.
  EXPECT_EQ(tint_rgb(0xFFFFFF, 1), 0x080808u);
}

// A 320 x 180 picture of dark noise (which the observer looks up, and
// which must find nothing) with portraits drawn into it.
class Observer : public ::testing::Test {
protected:
  // Decodes the portraits once for the whole suite. This has to happen before a test object is
  // built, because observer_ dereferences index_ in its initialiser.
  static void SetUpTestSuite() {
    std::vector<PortraitSignature> all;
    std::string error;
    ASSERT_TRUE(decode_all_portraits(rom(), all, error)) << error;
    index_ = std::make_unique<PortraitIndex>(build_portrait_index(std::move(all)));
  }
  static void TearDownTestSuite() { index_.reset(); }

  // The fixed seed gives the same noise in every run, with channel values from 0 to 47.
  Observer() : frame_(w_ * h_ * 3) {
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < frame_.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      frame_[i] = static_cast<std::uint8_t>((seed >> 16) % 48);
    }
  }
  // Overwrites the frame with the tinted pixels; level 16 leaves the colours as they are.
  void draw(int key, int size, int x, int y, int level = 16) {
    const std::vector<std::uint32_t> p = fixture_portrait(key, size);
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) {
        // Pixels outside the frame are skipped one by one, so a test may place a portrait partly
        // over an edge or at a negative position.
        if (x + j < 0 || x + j >= w_ || y + i < 0 || y + i >= h_) {
          continue;
        }
        const std::uint32_t c = tint_rgb(p[static_cast<std::size_t>(i * size + j)], level);
        std::uint8_t* at = &frame_[static_cast<std::size_t>(((y + i) * w_ + x + j) * 3)];
        at[0] = static_cast<std::uint8_t>(c >> 16);
        at[1] = static_cast<std::uint8_t>(c >> 8);
        at[2] = static_cast<std::uint8_t>(c);
      }
    }
  }
  // Does no clipping, unlike draw, so the rectangle must lie inside the frame. All three channels
  // get v, which makes it grey.
  void fill(int x, int y, int w, int h, std::uint8_t v) {
    for (int i = y; i < y + h; ++i) {
      std::fill_n(&frame_[static_cast<std::size_t>((i * w_ + x) * 3)], w * 3, v);
    }
  }
  // A smaller height passes just the upper rows of the same buffer, which works because rows are
  // stored top to bottom without padding.
  const std::vector<PortraitDetection>& observe(int height = 180) {
    return observer_.observe(frame_.data(), w_, height, true);
  }

  static inline std::unique_ptr<PortraitIndex> index_;
  // Must stay declared before frame_, whose size the constructor computes from these two; members
  // are initialised in declaration order.
  int w_ = 320, h_ = 180;
  std::vector<std::uint8_t> frame_;
  PortraitObserver observer_{*index_};
};

TEST_F(Observer, FindsPortraitsAtFullAndHalfBrightness) {
  draw(4, 40, 17, 23);
  draw(3, 40, 100, 60, 8);
  draw(40, 32, 200, 100);
  draw(41, 32, 250, 140, 8);
  // Fields are key, x, y, size and the tint per channel, with detections ordered from the top
  // down. Level 8 of 16 is reported as 128 of 255.
  const std::vector<PortraitDetection> expected = {
      {4, 17, 23, 40, 255, 255, 255},
      {3, 100, 60, 40, 128, 128, 128},
      {40, 200, 100, 32, 255, 255, 255},
      {41, 250, 140, 32, 128, 128, 128},
  };
  EXPECT_EQ(observe(), expected);
}

TEST_F(Observer, APortraitCutByTheFrameIsNotFound) {
  draw(10, 40, 300, 50);  // 20 columns off the right edge
  draw(12, 40, -8, 90);   // 8 off the left
  draw(14, 40, 150, 150); // 10 rows off the bottom
  // 280 + 40 = 320 and 140 + 40 = 180, so the last column and row are still in the picture.
  draw(16, 40, 280, 140); // just inside the corner
  const std::vector<PortraitDetection> expected = {{16, 280, 140, 40, 255, 255, 255}};
  EXPECT_EQ(observe(), expected);
}

TEST_F(Observer, AFrameBelowThirtyTwoRowsFindsNothing) {
  draw(4, 32, 10, 0);
  EXPECT_EQ(observe(32).size(), 1u);
  EXPECT_TRUE(observe(31).empty());
  // The frame holds 180 rows, so this height has to be refused before the pixels are read, or the
  // read would run past the buffer.
  EXPECT_TRUE(observer_.observe(frame_.data(), 320, 181, true).empty());
}

TEST_F(Observer, KeepsAtMostTwelve) {
  for (int i = 0; i < 16; ++i) {
    // Eight to a row, 38 pixels apart: the last starts at 274 and ends before 306, so all sixteen
    // are whole and the limit alone drops four.
    draw(20 + i, 32, 8 + (i % 8) * 38, 10 + (i / 8) * 60);
  }
  const std::vector<PortraitDetection>& found = observe();
  ASSERT_EQ(found.size(), 12u);
  EXPECT_EQ(found.front().key, 20);
  EXPECT_EQ(found.back().key, 31); // rows first: the first row, then four of the second
}

TEST_F(Observer, SearchesOnlyNearChangesAndKeepsTheRest) {
  draw(4, 40, 16, 16);
  draw(40, 32, 240, 120);
  ASSERT_EQ(observe().size(), 2u);
  // The first frame is searched completely, in 8-pixel cells: 320 / 8 = 40 columns, and 180 / 8
  // rounded up to 23 rows.
  EXPECT_EQ(observer_.cells_searched(), 40 * 23);
  EXPECT_EQ(observe().size(), 2u); // nothing changed
  EXPECT_EQ(observer_.cells_searched(), 0);
  // A change far from both: only the cells within 40 pixels of it.
  fill(160, 8, 4, 4, 200);
  EXPECT_EQ(observe().size(), 2u);
  // The change lies in column 20, row 1. Five cells each way give columns 15 to 25, and rows 0 to
  // 6 once cut at the top edge.
  EXPECT_EQ(observer_.cells_searched(), 11 * 7);
  // The first portrait's bottom-right corner covered: it is gone, the
  // other stays.
  fill(48, 48, 8, 8, 250);
  // The portrait spans 16 to 55 both ways, so the patch at 48 hides exactly its last tile.
  const std::vector<PortraitDetection> expected = {{40, 240, 120, 32, 255, 255, 255}};
  EXPECT_EQ(observe(), expected);
  // Uncovered again, it comes back.
  draw(4, 40, 16, 16);
  // Only the corner differs from the last frame, yet the portrait starts 32 pixels before it, so
  // the search has to reach back that far.
  EXPECT_EQ(observe().size(), 2u);
}

TEST_F(Observer, ARecolouredPortraitIsNotTakenForTheGamesOwn) {
  draw(4, 40, 16, 16);
  // The flipped bit guarantees a different red value, and one wrong pixel among 1600 is enough to
  // reject the match.
  frame_[static_cast<std::size_t>((30 * w_ + 30) * 3)] ^= 0x40; // one pixel of it changed
  EXPECT_TRUE(observe().empty());
}

TEST_F(Observer, OffFindsNothingAndForgetsTheFrame) {
  draw(4, 40, 16, 16);
  EXPECT_TRUE(observer_.observe(frame_.data(), w_, h_, false).empty());
  // The pixels are the same as in the call before. Had that call remembered them, nothing would
  // count as changed and the portrait would be missed; the full cell count below shows a fresh
  // search.
  EXPECT_EQ(observe().size(), 1u);
  EXPECT_EQ(observer_.cells_searched(), 40 * 23);
}

} // namespace
} // namespace velmora

// Which actors the margins show and in what order, the list's limits, and
// the sprite graphics formats, on actor records laid out in test memory.

#include <gtest/gtest.h>

#include <vector>

#include "game/guest_addresses.hpp"
#include "game/margin_sprites.hpp"

namespace velmora {
namespace {

// Builds actor records and a linked actor list in test memory, collects the sprites for a camera
// at (1000, 1000) and checks which actors come back and in what order. actor() writes a record but
// not its link, so list() has to run before collect() can find it. collect() takes a new snapshot
// each time and so sees the latest writes. The constructor puts one animation frame and one
// graphics resource in ROM, which the actors share. The last test also decodes small graphics
// resources directly.
constexpr std::uint32_t kFrame = 0x08000100;    // one 16 x 16 cell
constexpr std::uint32_t kGraphics = 0x08000200; // 128 stored bytes

class MarginSprites : public ::testing::Test {
protected:
  MarginSprites() {
    put(rom_, 0x100, 1, 1);
    put(rom_, 0x104, 0, 1);
    put(rom_, 0x106, 0, 1);
    put(rom_, 0x107, 1, 1); // size 1
    // The header word keeps the format in its low byte, 0 for stored bytes, and the size in the
    // upper 24 bits. 128 bytes are one 16 x 16 cell at 4 bits a pixel.
    put(rom_, 0x200, (128 << 8) | 0);
  }

  static void put(std::vector<std::uint8_t>& region, std::uint32_t offset, std::uint32_t value,
                  int bytes = 4) {
    for (int i = 0; i < bytes; ++i) {
      region.at(offset + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  void put_guest(std::uint32_t address, std::uint32_t value, int bytes = 4) {
    // The highest base is tested first because a ROM address is also above the IWRAM base.
    if (address >= kGuestRomBase) {
      put(rom_, address - kGuestRomBase, value, bytes);
    } else if (address >= kGuestIwramBase) {
      put(iwram_, address - kGuestIwramBase, value, bytes);
    } else {
      put(ewram_, address - kGuestEwramBase, value, bytes);
    }
  }

  // Actor i at EWRAM 0x02000000 + 0x140 i, a drawable unit by default.
  std::uint32_t actor(int i, int x, int y, std::uint32_t flags = 0x80000010, std::uint32_t kind = 5) {
    const std::uint32_t a = kGuestEwramBase + 0x140 * static_cast<std::uint32_t>(i);
    put_guest(a + guest::kActorKind, kind, 1);
    put_guest(a + guest::kActorFlags, flags);
    // Positions are 16.16 fixed point, so whole pixels go into the upper half.
    put_guest(a + 32, static_cast<std::uint32_t>(x) << 16);
    put_guest(a + 36, static_cast<std::uint32_t>(y) << 16);
    put_guest(a + 280, 0x08000201);
    put_guest(a + kActorAnimationFrame, kFrame);
    put_guest(a + kActorSpriteResource, kGraphics);
    return a;
  }
  // Chains the actors in the order given.
  void list(const std::vector<std::uint32_t>& actors) {
    put_guest(guest::kActorListHead, actors.empty() ? 0 : actors.front());
    for (std::size_t i = 0; i < actors.size(); ++i) {
      // The first word of a record is its link, and 0 ends the list.
      put_guest(actors[i], i + 1 < actors.size() ? actors[i + 1] : 0);
    }
  }
  std::vector<MarginSprite> collect(const ActorFilter& filter = {}) {
    GuestSnapshot s;
    s.refresh({iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())});
    return collect_margin_sprites(s, 1000, 1000, filter, resources_);
  }

  std::vector<std::uint8_t> iwram_ = std::vector<std::uint8_t>(0x8000);
  std::vector<std::uint8_t> ewram_ = std::vector<std::uint8_t>(0x40000);
  std::vector<std::uint8_t> rom_ = std::vector<std::uint8_t>(0x1000);
  SpriteResources resources_;
};

TEST_F(MarginSprites, ShowsOnlyDrawableActorsNearTheCamera) {
  struct Case {
    const char* what;
    std::uint32_t flags, kind;
    int x, y;
    bool cursor, blending, hide_flagged;
    std::uint32_t display, routine, state;
    bool shown;
  };
  // The position rows fit a window reaching 168 pixels beyond the 240-pixel screen at the sides
  // and 138 beyond its 160 lines: 1000 - 168 = 832 at the left, 1000 + 240 + 168 = 1408 at the
  // right, 1000 + 160 + 138 = 1298 at the bottom. The active effect at y 5000 shows that the
  // vertical limit does not hold for it. The cursor and the effects need no bit 31, which an
  // ordinary unit does.
  const Case cases[] = {
      {"a unit", 0x80000010, 5, 1100, 1100, false, false, false, 0, 0x08000201, 0, true},
      {"not shown (bit 0x10)", 0x80000000, 5, 1100, 1100, false, false, false, 0, 0x08000201, 0, false},
      {"hidden (bit 0x200000)", 0x80200010, 5, 1100, 1100, false, false, false, 0, 0x08000201, 0, false},
      {"no update routine", 0x80000010, 5, 1100, 1100, false, false, false, 0, 0, 0, false},
      {"not on the map (bit 31)", 0x00000010, 5, 1100, 1100, false, false, false, 0, 0x08000201, 0, false},
      {"the cursor, shown", 0x00000019, 0, 1100, 1100, true, false, false, 0, 0x08000201, 0, true},
      {"the cursor, not shown", 0x00000018, 0, 1100, 1100, true, false, false, 0, 0x08000201, 0, false},
      {"an active effect", 0x00000010, 15, 1100, 5000, false, false, false, 0, 0x0804ED2C, 2, true},
      {"an idle effect", 0x00000010, 15, 1100, 1100, false, false, false, 0, 0x0804ED2C, 1, false},
      {"a blended effect actor", 0x00000000, 5, 1100, 1100, false, true, false, 0x20, 0x08050200, 0, true},
      {"flagged while flagged ones hide", 0x80000010, 5, 1100, 1100, false, false, true, 0x20, 0x08000201, 0,
       false},
      {"at the left limit", 0x80000010, 5, 832, 1100, false, false, false, 0, 0x08000201, 0, true},
      {"past the left limit", 0x80000010, 5, 831, 1100, false, false, false, 0, 0x08000201, 0, false},
      {"past the right limit", 0x80000010, 5, 1409, 1100, false, false, false, 0, 0x08000201, 0, false},
      {"above the top limit", 0x80000010, 5, 1100, 861, false, false, false, 0, 0x08000201, 0, false},
      {"at the bottom limit", 0x80000010, 5, 1100, 1298, false, false, false, 0, 0x08000201, 0, true},
  };
  for (const Case& c : cases) {
    std::fill(ewram_.begin(), ewram_.end(), 0);
    const std::uint32_t a = actor(0, c.x, c.y, c.flags, c.kind);
    put_guest(a + 280, c.routine);
    put_guest(a + 316, c.state, 1);
    put_guest(a + 317, c.display, 1);
    list({a});
    ActorFilter filter;
    // The filter knows the cursor by its record's address, not by its kind.
    filter.cursor = c.cursor ? a : 0;
    filter.effect_blending = c.blending;
    filter.hide_flagged = c.hide_flagged;
    EXPECT_EQ(collect(filter).size(), c.shown ? 1u : 0u) << c.what;
  }
}

TEST_F(MarginSprites, NearestFirstAndEachCellPlaced) {
  // The list order a, b, c differs from the expected b, c, a, so the result has to come from
  // sorting.
  const std::uint32_t a = actor(0, 1100, 1100), b = actor(1, 1050, 1120), c = actor(2, 1200, 1100);
  list({a, b, c});
  const std::vector<MarginSprite> s = collect();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].y, 1120); // the lowest on the map first
  EXPECT_EQ(s[1].x, 1200); // equal y: the one further right first
  EXPECT_EQ(s[2].x, 1100);
  EXPECT_EQ(s[0].width, 16);
  EXPECT_EQ(s[0].height, 16);
  EXPECT_EQ(s[0].graphics->size(), 128u);
}

TEST_F(MarginSprites, RefusesBrokenListsAndGraphics) {
  const std::uint32_t a = actor(0, 1100, 1100), b = actor(1, 1100, 1100);
  list({a, b});
  // A loop must end in a refusal, since following the links would never reach a 0.
  put_guest(b, a); // b links back to a
  EXPECT_THROW(collect(), ViewUnsupported);
  put_guest(b, 0x03000000); // a link out of EWRAM
  EXPECT_THROW(collect(), ViewUnsupported);
  std::vector<std::uint32_t> many;
  // 513 records of 320 bytes take 164,160 bytes and fit in EWRAM, so it is the length of the list
  // that is refused. Only the first two are drawable, which shows that the limit counts links and
  // not sprites.
  for (int i = 0; i < 513; ++i) {
    many.push_back(kGuestEwramBase + 0x140 * static_cast<std::uint32_t>(i));
  }
  list(many);
  EXPECT_THROW(collect(), ViewUnsupported);

  GuestSnapshot s;
  // Puts a resource at ROM offset 0x400 and decodes it from a snapshot refreshed after the copy.
  // In the LZ77 cases flag byte 0x40 makes the first block a literal and the second a back
  // reference. Its bytes 00 00 mean length 0 + 3 and distance 0 + 1, so 0x7A is repeated three
  // times.
  auto decode = [&](std::vector<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), rom_.begin() + 0x400);
    s.refresh({iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())});
    return decode_sprite_resource(s, 0x08000400);
  };
  // LZ77: a literal, then 3 bytes at distance 1.
  EXPECT_EQ(decode({0x10, 4, 0, 0, 0x40, 0x7A, 0x00, 0x00}),
            (std::vector<std::uint8_t>{0x7A, 0x7A, 0x7A, 0x7A}));
  EXPECT_THROW(decode({0x10, 4, 0, 0, 0x40, 0x7A, 0x00, 0x01}), ViewUnsupported); // distance 2 from 1 byte
  // One literal and three copied bytes make 4, one more than the header's 3.
  EXPECT_THROW(decode({0x10, 3, 0, 0, 0x40, 0x7A, 0x00, 0x00}), ViewUnsupported); // runs past the size
  EXPECT_THROW(decode({0x00, 0, 0, 0}), ViewUnsupported);                         // size 0
  // The size bytes 01 80 00 are little-endian 0x8001, one byte over 32 KiB.
  EXPECT_THROW(decode({0x00, 0x01, 0x80, 0x00}), ViewUnsupported);                // 32,769 bytes
  EXPECT_THROW(decode({0x60, 4, 0, 0}), ViewUnsupported);                         // the game's own codec
  EXPECT_EQ(decode({0x00, 2, 0, 0, 9, 8}), (std::vector<std::uint8_t>{9, 8}));
}

} // namespace
} // namespace velmora

// Portrait resources in ROM: raw and run-length tiles give the same
// picture, the tile map's flips apply, and each broken header or stream
// is refused with its reason.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/fallback_portraits.hpp"
#include "game/portrait_resource.hpp"

namespace velmora {
namespace {

// Addresses here are cartridge addresses, so a byte's index in a ROM vector is its address minus
// kRom. kResource is a multiple of 4, and the alignment of the tile data is worked out from it.
constexpr std::uint32_t kRom = 0x08000000;
constexpr std::uint32_t kResource = kRom + 0x100;
// Palette entries 1..3: red, green, blue.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Stores the halfword low byte first. The bounds-checked at() makes a wrong address throw; one
// below kRom wraps to a huge unsigned index and throws too.
void put16(std::vector<std::uint8_t>& rom, std::uint32_t at, std::uint32_t v) {
  rom.at(at - kRom) = static_cast<std::uint8_t>(v);
  rom.at(at - kRom + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Two tiles: tile 0 colour 1; tile 1 colour 2 on its left half and 3 on
// its right. The map puts tile 1 at cell 0 flipped horizontally, tile 1
// unflipped at cell 1 and tile 0 elsewhere.
std::vector<std::uint8_t> tiles() {
  // A tile is 32 bytes, two pixels to a byte and four bytes to a row. Both halves of each byte
  // hold the same colour, so these tiles do not test which half is the left pixel.
  std::vector<std::uint8_t> t(32, 0x11);
  for (int row = 0; row < 8; ++row) {
    t.insert(t.end(), {0x22, 0x22, 0x33, 0x33});
  }
  return t;
}

// Builds a ROM with one valid resource: storage byte, palette at +2, grid width and height at +34
// and +36, map at +38, then the stream's byte count and the stream. The vector starts zeroed,
// which supplies the zero second byte and makes map cells from 2 onwards name tile 0.
std::vector<std::uint8_t> resource_rom(bool run_length, int size) {
  std::vector<std::uint8_t> rom(0x1000);
  const std::uint32_t grid = static_cast<std::uint32_t>(size) / 8;
  rom[kResource - kRom] = run_length ? 58 : 26;
  // Five bits per channel with red lowest, so 0x001F is expected to decode to 0xFF0000.
  const std::uint32_t palette[4] = {0, 0x001F, 0x03E0, 0x7C00};
  for (std::uint32_t i = 0; i < 4; ++i) {
    put16(rom, kResource + 2 + 2 * i, palette[i]);
  }
  put16(rom, kResource + 34, grid);
  put16(rom, kResource + 36, grid);
  // The low bits give the tile number and 0x400 is the horizontal flip.
  put16(rom, kResource + 38, 1 | 0x400);
  put16(rom, kResource + 40, 1);
  // Skips the 38 bytes before the map, the map and the 2-byte count, then rounds up to a multiple
  // of 4. For size 40 that is 38 + 50 + 2 = 90, giving +92; for size 32 it is exactly +72.
  const std::uint32_t data = (kResource + 2 * grid * grid + 43) & ~3u;
  std::vector<std::uint8_t> stream = tiles();
  if (run_length) {
    // The header is 0x30 and a 24-bit output length of 64. A control byte with the top bit set
    // repeats the next byte (low bits + 3) times, so 29 gives the 32 bytes of tile 0. Without that
    // bit, (low bits + 1) literals follow, so 31 covers the 32 bytes of tile 1.
    stream = {0x30, 64, 0, 0, 0x80 | 29, 0x11, 31};
    const std::vector<std::uint8_t> all = tiles();
    stream.insert(stream.end(), all.begin() + 32, all.end());
  }
  put16(rom, data - 2, static_cast<std::uint32_t>(stream.size()));
  std::copy(stream.begin(), stream.end(), rom.begin() + (data - kRom));
  return rom;
}

// Repeats the offset formula of resource_rom; the two must change together, or the damage cases
// will patch the wrong bytes.
std::uint32_t data_address(int size) {
  const std::uint32_t grid = static_cast<std::uint32_t>(size) / 8;
  return (kResource + 2 * grid * grid + 43) & ~3u;
}

class PortraitStorage : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(PortraitStorage, DecodesTheTilesWithTheirFlips) {
  const auto [run_length, size] = GetParam();
  const std::vector<std::uint8_t> rom = resource_rom(run_length, size);
  PortraitPixels out;
  std::string error;
  ASSERT_TRUE(decode_portrait_resource(rom, kResource, size, out, error)) << error;
  ASSERT_EQ(out.size, size);
  ASSERT_EQ(out.rgb.size(), static_cast<std::size_t>(size * size));
  auto at = [&](int row, int column) { return out.rgb[static_cast<std::size_t>(row * size + column)]; };
  EXPECT_EQ(at(0, 0), kBlue); // cell 0 flipped: the right half's colour on the left
  EXPECT_EQ(at(7, 7), kGreen);
  EXPECT_EQ(at(3, 8), kGreen); // cell 1 as stored
  EXPECT_EQ(at(3, 15), kBlue);
  EXPECT_EQ(at(8, 0), kRed); // tile 0 everywhere else
  EXPECT_EQ(at(size - 1, size - 1), kRed);
}

INSTANTIATE_TEST_SUITE_P(Resources, PortraitStorage,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(40, 32)));

struct Damage {
  const char* what;
  bool run_length;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  const char* error;
};

class PortraitDamage : public ::testing::TestWithParam<Damage> {};

// Each case starts from a resource that is valid at size 40 and applies one damage, so the exact
// error text shows which check refused it.
TEST_P(PortraitDamage, IsRefusedWithItsReason) {
  std::vector<std::uint8_t> rom = resource_rom(GetParam().run_length, 40);
  GetParam().apply(rom);
  PortraitPixels out;
  std::string error;
  EXPECT_FALSE(decode_portrait_resource(rom, kResource, 40, out, error));
  EXPECT_EQ(error, GetParam().error);
}

const std::uint32_t kData = data_address(40);

// The raw counts are measured against 32-byte tiles: 48 is one and a half, and 832 is 26 tiles for
// a map of 25 cells. The run-length counts cut the 39-byte stream: 3 ends inside the header, 5
// after the run's control byte, 6 where the next control is due, and 20 leaves 13 of the 32
// literals.
INSTANTIATE_TEST_SUITE_P(
    Resources, PortraitDamage,
    ::testing::Values(
        Damage{"storage", false, [](auto& r) { r[kResource - kRom] = 27; },
               "Unsupported portrait resource layout"},
        Damage{"odd_second_byte", false, [](auto& r) { r[kResource - kRom + 1] = 1; },
               "Unsupported portrait resource layout"},
        Damage{"grid", false, [](auto& r) { put16(r, kResource + 36, 4); },
               "Unsupported portrait resource layout"},
        Damage{"raw_empty", false, [](auto& r) { put16(r, kData - 2, 0); }, "Invalid raw tile count"},
        Damage{"raw_partial", false, [](auto& r) { put16(r, kData - 2, 48); }, "Invalid raw tile count"},
        Damage{"raw_too_many", false, [](auto& r) { put16(r, kData - 2, 832); }, "Invalid raw tile count"},
        Damage{"tile_out_of_range", false, [](auto& r) { put16(r, kResource + 42, 2); },
               "Portrait tile out of range"},
        Damage{"rle_magic", true, [](auto& r) { r[kData - kRom] = 0x10; }, "Invalid portrait RLE header"},
        Damage{"rle_length", true, [](auto& r) { r[kData - kRom + 1] = 48; }, "Invalid portrait RLE header"},
        Damage{"rle_short", true, [](auto& r) { put16(r, kData - 2, 3); }, "Invalid portrait RLE header"},
        Damage{"rle_control", true, [](auto& r) { put16(r, kData - 2, 6); }, "Truncated RLE control"},
        Damage{"rle_repeat", true, [](auto& r) { put16(r, kData - 2, 5); }, "Truncated RLE repeat"},
        Damage{"rle_literal", true, [](auto& r) { put16(r, kData - 2, 20); }, "Truncated RLE literal"},
        Damage{"rle_overrun", true,
               [](auto& r) {
                 r[kData - kRom + 1] = 32;        // 32 bytes expected ...
                 r[kData - kRom + 4] = 0x80 | 32; // ... and a run of 35
               },
               "RLE output overrun"},
        Damage{"outside_rom", false, [](auto& r) { r.resize(kData - kRom + 16); },
               "Portrait resource outside ROM"}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.what); });

TEST(PortraitAddress, ComesFromTheKindsCharacterRecords) {
  // Must be large enough to hold the table at kPortraitTables, since put16 throws past the end.
  std::vector<std::uint8_t> rom(0x00A0D000);
  auto put32 = [&](std::uint32_t at, std::uint32_t v) {
    put16(rom, at, v & 0xFFFF);
    put16(rom, at + 2, v >> 16);
  };
  // The table holds one 4-byte pointer per kind, leading to an array of 232-byte character
  // records. Character 3 of kind 6 therefore starts 696 bytes in, with its size 40 pointer at +228
  // and its size 32 pointer at +224.
  put32(kPortraitTables + 4 * 6, kRom + 0x2000);
  put32(kRom + 0x2000 + 232 * 3 + 228, 0x08001234);
  put32(kRom + 0x2000 + 232 * 3 + 224, 0x08005678);
  std::uint32_t resource = 0;
  std::string error;
  ASSERT_TRUE(portrait_resource_address(rom, 6, 3, 40, resource, error)) << error;
  EXPECT_EQ(resource, 0x08001234u);
  ASSERT_TRUE(portrait_resource_address(rom, 6, 3, 32, resource, error)) << error;
  EXPECT_EQ(resource, 0x08005678u);
  EXPECT_FALSE(portrait_resource_address(rom, 6, 32, 40, resource, error));
  EXPECT_EQ(error, "Invalid portrait request");
  EXPECT_FALSE(portrait_resource_address(rom, 4, 0, 40, resource, error));
  // Points kind 5 far beyond the vector's end at 0x08A0D000. The error shows that character 35
  // passes the request check for this kind, while 32 is refused for kind 6.
  put32(kPortraitTables + 4 * 5, 0x0BFFFF00);
  EXPECT_FALSE(portrait_resource_address(rom, 5, 35, 40, resource, error));
  EXPECT_EQ(error, "Portrait resource outside ROM");
}

TEST(FallbackPortraitCache, HoldsAtMost70PicturesAndEmptiesWhenFull) {
  const std::vector<std::uint8_t> rom = resource_rom(false, 40);
  FallbackPortraits cache;
  std::vector<std::uint32_t> pixels(40 * 40, 0);
  ASSERT_TRUE(cache.copy(rom, kResource, 40, pixels));
  EXPECT_EQ(pixels[8 * 40], 0xFFFF0000u); // opaque red
  EXPECT_EQ(cache.size(), 1u);
  // Resources that do not decode are remembered too, and count.
  for (std::uint32_t i = 1; i < kMostFallbackPortraits; ++i) {
    // Every step of 4 is a new address, so each failed decode takes an entry of its own; with the
    // good picture they add up to exactly the limit.
    EXPECT_FALSE(cache.copy(rom, kResource + 4 * i, 40, pixels));
  }
  EXPECT_EQ(cache.size(), kMostFallbackPortraits);
  ASSERT_TRUE(cache.copy(rom, kResource, 40, pixels)); // a hit adds nothing
  EXPECT_EQ(cache.size(), kMostFallbackPortraits);
  EXPECT_FALSE(cache.copy(rom, kResource + 0x400, 40, pixels)); // the 71st empties it first
  EXPECT_EQ(cache.size(), 1u);
  // Clears the earlier picture, so the check below passes only if copy writes the pixels again
  // after the cache was emptied.
  std::fill(pixels.begin(), pixels.end(), 0u);
  ASSERT_TRUE(cache.copy(rom, kResource, 40, pixels));
  EXPECT_EQ(pixels[0], 0xFF0000FFu);
}

} // namespace
} // namespace velmora

// The game's tile formats: 8-bit tiles copied from the tileset, 4-bit
// tiles decoded from a canonical Huffman code of varying lengths, and the
// codes and reads the decoder refuses.

#include <gtest/gtest.h>

#include <vector>

#include "game/margin_tiles.hpp"
#include "game/tile_decoding.hpp"

namespace velmora {
namespace {

class TileDecoding : public ::testing::Test {
protected:
  void put32(std::vector<std::uint8_t>& region, std::uint32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      region[offset + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
  }
  GuestSnapshot snapshot() {
    GuestSnapshot s;
    s.refresh({iwram_.data(), ewram_.data(), rom_.data(), static_cast<std::uint32_t>(rom_.size())});
    return s;
  }

  // Tileset 2: code table at ROM 0x100, start bits at ROM 0x200, stream at 0x300.
  void huffman(const std::vector<std::uint8_t>& counts, const std::vector<std::uint8_t>& offsets,
               const std::vector<std::uint8_t>& symbols, const std::vector<int>& bits) {
    put32(iwram_, 0x6D78 + 32, 0x08000200);
    put32(iwram_, 0x6D7C + 32, 0x08000100);
    std::copy(counts.begin(), counts.end(), rom_.begin() + 0x100);
    std::copy(offsets.begin(), offsets.end(), rom_.begin() + 0x112);
    std::copy(symbols.begin(), symbols.end(), rom_.begin() + 0x124);
    put32(rom_, 0x200 + 4 * 3, 0x300 * 8 + 5); // tile 3 starts at bit 5 of ROM byte 0x300
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const std::size_t bit = 0x300 * 8 + 5 + i;
      rom_[bit / 8] = static_cast<std::uint8_t>(rom_[bit / 8] | (bits[i] << (bit % 8)));
    }
  }

  std::vector<std::uint8_t> iwram_ = std::vector<std::uint8_t>(0x8000);
  std::vector<std::uint8_t> ewram_ = std::vector<std::uint8_t>(0x40000);
  std::vector<std::uint8_t> rom_ = std::vector<std::uint8_t>(0x800);
};

TEST_F(TileDecoding, DecodesCodesOfSeveralLengths) {
  // Lengths 1, 2 and 3 (two codes): 0 -> 0x00, 10 -> 0x21, 110 -> 0x43, 111 -> 0x65.
  std::vector<std::uint8_t> counts(18, 0), offsets(18, 0);
  counts[0] = 1;
  counts[1] = 1;
  counts[2] = 2;
  offsets[1] = 1;
  offsets[2] = 2;
  std::vector<int> bits;
  for (int i = 0; i < 8; ++i) {
    bits.insert(bits.end(), {0, 1, 0, 1, 1, 0, 1, 1, 1});
  }
  huffman(counts, offsets, {0x00, 0x21, 0x43, 0x65}, bits);
  const TilePixels tile = decode_tile4(snapshot(), 2, 3);
  for (int i = 0; i < 64; i += 8) {
    const std::vector<std::uint8_t> row(tile.begin() + i, tile.begin() + i + 8);
    EXPECT_EQ(row, (std::vector<std::uint8_t>{0, 0, 1, 2, 3, 4, 5, 6})) << "row " << i / 8;
  }
}

TEST_F(TileDecoding, RefusesCodesItCannotDecode) {
  std::vector<std::uint8_t> none(18, 0);
  huffman(none, none, {}, std::vector<int>(64, 1));
  EXPECT_THROW(decode_tile4(snapshot(), 2, 3), ViewUnsupported); // no code within 18 bits

  std::vector<std::uint8_t> counts(18, 0), offsets(18, 0);
  counts[0] = 2;
  offsets[0] = 255;
  huffman(counts, offsets, {}, std::vector<int>(64, 1));
  EXPECT_THROW(decode_tile4(snapshot(), 2, 3), ViewUnsupported); // symbol 256

  put32(iwram_, 0x6D7C + 32, 0x0203FFF0); // the table leaves EWRAM
  EXPECT_THROW(decode_tile4(snapshot(), 2, 3), ViewUnsupported);
}

TEST_F(TileDecoding, Copies8BitTilesAndCachesThem) {
  put32(iwram_, 0x1BA0 + 4, 0x08000400 - 4); // tileset 1's pixels start at ROM 0x400
  for (int i = 0; i < 128; ++i) {
    rom_[0x400 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  }
  const GuestSnapshot guest = snapshot();
  EXPECT_EQ(decode_tile8(guest, 1, 1)[0], 64);
  EXPECT_EQ(decode_tile8(guest, 1, 1)[63], 127);
  EXPECT_THROW(decode_tile8(guest, 1, 100), ViewUnsupported); // past the end of ROM
  TileCache cache;
  const TilePixels& first = cache.get(guest, 1, 0, true);
  EXPECT_EQ(&cache.get(guest, 1, 0, true), &first);
  EXPECT_EQ(cache.size(), 1u);
  cache.make_room(TileCache::kCapacity);
  EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace velmora

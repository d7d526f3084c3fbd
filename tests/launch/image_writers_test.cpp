/*
 * Checks the PNG and BMP encoders byte by byte on a generated picture, then the functions that
 * write the same bytes to disk. The field checks point to the broken part of a layout, while the
 * SHA-1 of a whole file catches any other change. PNG fields are read big-endian, BMP fields and
 * the lengths of stored deflate blocks little-endian.
 */
#include <gtest/gtest.h>

#include "launch/image_writers.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// Neighbouring bytes differ by 7 modulo 256, so swapped colour channels or shifted rows show up.
// The width is widened first so the product is computed in size_t.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<std::uint8_t>(i * 7);
  }
  return rgb;
}

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// an int. The caller must keep at + 3 inside the vector.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (std::uint32_t{b[at + 1]} << 8);
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return le16(b, at) | (le16(b, at + 2) << 16);
}

TEST(Png, FullScreenImageUsesTwoStoredBlocks) {
  const auto png = encode_png(pattern(240, 160).data(), 240, 160);
  // 8 signature bytes, 25 for IHDR, 12 + 115376 for IDAT and 12 for IEND.
  ASSERT_EQ(png.size(), 115433u);
  const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  // IHDR
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(be32(png, 16), 240u);
  EXPECT_EQ(be32(png, 20), 160u);
  EXPECT_EQ(png[24], 8);
  EXPECT_EQ(png[25], 2);
  EXPECT_EQ(be32(png, 29), 0xBDB97632u);
  // IDAT: zlib header, then 65535 + 49825 stored bytes (160 rows of 721).
  constexpr std::size_t idat = 33;
  // 2 zlib bytes, two 5-byte block headers, 65535 + 49825 data bytes and 4 for the Adler-32.
  EXPECT_EQ(be32(png, idat), 115376u);
  constexpr std::size_t z = idat + 8;
  EXPECT_EQ(png[z], 0x78);
  EXPECT_EQ(png[z + 1], 0x01);
  EXPECT_EQ(png[z + 2], 0); // not the last block
  EXPECT_EQ(le16(png, z + 3), 65535u);
  // The second length field is the complement of the first, so 65535 gives 0.
  EXPECT_EQ(le16(png, z + 5), 0u);
  // Skips the 2-byte zlib header, the 5-byte block header and the first block's data.
  const std::size_t second = z + 7 + 65535;
  EXPECT_EQ(png[second], 1);
  EXPECT_EQ(le16(png, second + 1), 49825u);
  EXPECT_EQ(le16(png, second + 3), static_cast<std::uint32_t>(~49825u & 0xFFFF));
  EXPECT_EQ(png[z + 7], 0);                              // first row's filter byte
  EXPECT_EQ(be32(png, second + 5 + 49825), 0xE5352C21u); // Adler-32 of the raw image
  EXPECT_EQ(be32(png, idat + 8 + 115376), 0x0E9CC0D7u);
  // IEND
  EXPECT_EQ(be32(png, png.size() - 12), 0u);
  EXPECT_EQ(be32(png, png.size() - 4), 0xAE426082u);
  // The whole file, as built by an independent encoder.
  EXPECT_EQ(sha1_hex(png), "b650701551b442e18fd487ce8e8e3dfc5feb8665");
}

// Even without pixels the stream needs a final block: 2 header bytes, 5 for the block and 4 for
// the checksum.
TEST(Png, EmptyImageGetsOneEmptyLastBlock) {
  const auto png = encode_png(nullptr, 0, 0);
  constexpr std::size_t z = 33 + 8;
  EXPECT_EQ(be32(png, 33), 2u + 5u + 4u);
  EXPECT_EQ(png[z + 2], 1);
  EXPECT_EQ(le16(png, z + 3), 0u);
  EXPECT_EQ(le16(png, z + 5), 0xFFFFu);
  EXPECT_EQ(be32(png, z + 7), 1u); // Adler-32 of nothing
}

TEST(Bmp, FullScreenLayout) {
  const auto rgb = pattern(240, 160);
  const auto bmp = encode_bmp(rgb.data(), 240, 160);
  // A row is 720 bytes, already a multiple of 4, so the size is 54 + 720 * 160.
  ASSERT_EQ(bmp.size(), 115254u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le32(bmp, 2), 115254u);
  EXPECT_EQ(le32(bmp, 10), 54u);
  EXPECT_EQ(le32(bmp, 14), 40u);
  EXPECT_EQ(le32(bmp, 18), 240u);
  EXPECT_EQ(le32(bmp, 22), 160u);
  EXPECT_EQ(le16(bmp, 28), 24u);
  EXPECT_EQ(le32(bmp, 34), 115200u);
  EXPECT_EQ(le32(bmp, 38), 2835u);
  // The first stored pixel is the bottom-left one, as B, G, R.
  const std::size_t bottom_left = 159 * 240 * 3;
  EXPECT_EQ(bmp[54], rgb[bottom_left + 2]);
  EXPECT_EQ(bmp[55], rgb[bottom_left + 1]);
  EXPECT_EQ(bmp[56], rgb[bottom_left]);
  EXPECT_EQ(sha1_hex(bmp), "5f2d729133448c7994d3d648592dc315e915b257");
}

TEST(Bmp, OddWidthRowsArePadded) {
  const auto bmp = encode_bmp(pattern(241, 2).data(), 241, 2);
  // 241 * 3 is 723, padded to 724 bytes a row.
  EXPECT_EQ(bmp.size(), 54u + 724u * 2);
  EXPECT_EQ(le32(bmp, 34), 1448u);
  EXPECT_EQ(bmp[54 + 723], 0); // padding byte
  EXPECT_EQ(sha1_hex(bmp), "d7f1ac9e0142fc13d5e18c12a4c9586017bbfe5c");
}

TEST(ImageFiles, WriteReportsSuccessAndFailure) {
  test::TempDir dir;
  const auto rgb = pattern(4, 3);
  EXPECT_TRUE(write_png(dir.str("a.png"), rgb.data(), 4, 3));
  EXPECT_EQ(test::read_bytes(dir.path() / "a.png"), encode_png(rgb.data(), 4, 3));
  EXPECT_TRUE(write_bmp(dir.str("a.bmp"), rgb.data(), 4, 3));
  EXPECT_EQ(test::read_bytes(dir.path() / "a.bmp"), encode_bmp(rgb.data(), 4, 3));
  EXPECT_FALSE(write_png(dir.str(), rgb.data(), 4, 3)); // a folder
  // The writer does not create a missing parent folder; it reports failure.
  EXPECT_FALSE(write_bmp(dir.str("missing/a.bmp"), rgb.data(), 4, 3));
}

} // namespace
} // namespace velmora

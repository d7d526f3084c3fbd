/*
 * Builds complete PNG and BMP files in memory from RGB24 rows and hands the bytes to
 * write_output_file. The PNG path prefixes each row with a filter byte, wraps the rows in a zlib
 * stream and frames that in chunks; the BMP path writes a fixed header and then the rows from the
 * bottom up. The callers must supply width * 3 * height readable bytes, as no size is checked
 * here.
 */
#include "launch/image_writers.hpp"

#include <algorithm>

#include "support/digest.hpp"
#include "support/output_file.hpp"

namespace velmora {

namespace {

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_le16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // The low half goes first, which makes the four bytes little-endian.
  put_le16(out, v & 0xFFFFu);
  put_le16(out, v >> 16);
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  // The length field counts the data alone, while the CRC covers type and data, so the start of
  // the type is remembered here. An empty chunk such as IEND still gets a CRC over its four type
  // bytes.
  const std::size_t type_start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, crc32({out.data() + type_start, out.size() - type_start}));
}

// A zlib stream of stored deflate blocks.
std::vector<std::uint8_t> zlib_stored(const std::vector<std::uint8_t>& raw) {
  // A stored block keeps its length in 16 bits. A 240 x 160 image has 160 * 721 = 115360 raw bytes
  // and takes two blocks, of 65535 and 49825.
  constexpr std::size_t kMaxBlock = 65535;
  // The two bytes are the zlib header; read as one big-endian number they must be divisible by 31,
  // and 0x7801 = 31 * 991.
  std::vector<std::uint8_t> out = {0x78, 0x01};
  std::size_t pos = 0;
  // The body runs at least once, so empty input still yields the final block a deflate stream
  // needs.
  do {
    const std::size_t length = std::min(kMaxBlock, raw.size() - pos);
    const bool last = pos + length == raw.size();
    out.push_back(last ? 1 : 0);
    put_le16(out, static_cast<std::uint32_t>(length));
    // Decoders check the length against its one's complement: a length of 5 is followed by 0xFFFA.
    put_le16(out, static_cast<std::uint32_t>(~length & 0xFFFFu));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
               raw.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
  } while (pos < raw.size());
  // The checksum is taken over the uncompressed bytes and stored big-endian, unlike the block
  // lengths.
  put_be32(out, adler32(raw));
  return out;
}

} // namespace

std::vector<std::uint8_t> encode_png(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  const std::size_t row_bytes = std::size_t{width} * 3;
  std::vector<std::uint8_t> raw;
  raw.reserve((row_bytes + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0); // filter: none
    const std::uint8_t* row = rgb + row_bytes * y;
    raw.insert(raw.end(), row, row + row_bytes);
  }

  std::vector<std::uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB, deflate, no filter choice, no interlace

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", zlib_stored(raw));
  put_chunk(png, "IEND", {});
  return png;
}

std::vector<std::uint8_t> encode_bmp(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16.
  const std::uint32_t row_size = (width * 3 + 3) & ~3u;
  const std::uint32_t image_size = row_size * height;
  std::vector<std::uint8_t> bmp = {'B', 'M'};
  bmp.reserve(54 + image_size);
  put_le32(bmp, 54 + image_size);
  put_le32(bmp, 0); // two reserved u16
  put_le32(bmp, 54);
  put_le32(bmp, 40);
  put_le32(bmp, width);
  put_le32(bmp, height); // positive: rows stored bottom-up
  put_le16(bmp, 1);
  put_le16(bmp, 24);
  put_le32(bmp, 0);
  put_le32(bmp, image_size);
  put_le32(bmp, 2835); // 72 dpi in pixels per metre
  put_le32(bmp, 2835);
  put_le32(bmp, 0);
  put_le32(bmp, 0);
  // The test comes before the decrement, so y runs from height - 1 down to 0 and an unsigned
  // counter does not wrap inside the loop; zero height writes no row.
  for (std::uint32_t y = height; y-- > 0;) {
    const std::uint8_t* row = rgb + std::size_t{width} * 3 * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      // BMP stores each pixel as blue, green, red.
      bmp.push_back(row[3 * x + 2]);
      bmp.push_back(row[3 * x + 1]);
      bmp.push_back(row[3 * x]);
    }
    bmp.resize(bmp.size() + (row_size - width * 3), 0);
  }
  return bmp;
}

bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  return write_output_file(path, encode_png(rgb, width, height));
}

bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height) {
  return write_output_file(path, encode_bmp(rgb, width, height));
}

} // namespace velmora

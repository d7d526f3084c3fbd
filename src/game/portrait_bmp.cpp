/*
 * Decodes a square, uncompressed BMP held in memory into 0xAARRGGBB pixels with the top row first.
 * read_portrait_bmp checks the file size, signature, header, format and row extent in turn, and
 * later reads rely on the earlier checks. Nothing is written to the output image until the last
 * check has passed, so a rejected file leaves it as it was.
 */
#include "game/portrait_bmp.hpp"

namespace velmora {

namespace {

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return u16(b, at) | u16(b, at + 2) << 16;
}

bool fail(std::string& error, const char* text) {
  error = text;
  return false;
}

} // namespace

bool read_portrait_bmp(std::span<const std::uint8_t> bytes, HdImage& out, std::string& error) {
  const std::uint64_t size = bytes.size();
  // The lower bound of 54 bytes is what lets the fixed header fields, up to offset 33, be read
  // below without checks of their own.
  if (size < kLeastPortraitBmpBytes || size > kMostPortraitBmpBytes) {
    return fail(error, "file size out of range");
  }
  if (bytes[0] != 'B' || bytes[1] != 'M') {
    return fail(error, "no BM signature");
  }
  const std::uint64_t header = u32(bytes, 14);
  const std::uint64_t offset = u32(bytes, 10);
  if (header < 40 || 14 + header > size) {
    return fail(error, "bad header size");
  }
  if (offset < 14 + header || offset >= size) {
    return fail(error, "bad pixel data offset");
  }
  const auto width = static_cast<std::int32_t>(u32(bytes, 18));
  const auto height = static_cast<std::int32_t>(u32(bytes, 22));
  const std::uint32_t planes = u16(bytes, 26), bits = u16(bytes, 28), compression = u32(bytes, 30);
  if (planes != 1 || compression != 0 || (bits != 24 && bits != 32)) {
    return fail(error, "not uncompressed 24- or 32-bit");
  }
  // The width is bounded first, so negating it cannot overflow.
  if (width < 1 || width > kMostHdPortraitSide || (height != width && height != -width)) {
    return fail(error, "not square or too large");
  }
  const std::uint64_t pixel_bytes = bits / 8;
  // Rounds a row up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, giving a stride of 16.
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * pixel_bytes + 3) & ~std::uint64_t{3};
  if (offset + stride * static_cast<std::uint64_t>(width) > size) {
    return fail(error, "rows missing");
  }
  const bool top_down = height < 0;
  out.side = width;
  out.argb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(width));
  for (int row = 0; row < width; ++row) {
    const std::uint64_t stored =
        top_down ? static_cast<std::uint64_t>(row) : static_cast<std::uint64_t>(width - 1 - row);
    const std::uint8_t* p = bytes.data() + offset + stored * stride;
    std::uint32_t* dst = out.argb.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x, p += pixel_bytes) {
      // Pixels are stored as B, G, R and, at 32 bits, alpha; 24-bit ones become opaque.
      const std::uint32_t alpha = bits == 32 ? p[3] : 0xFFu;
      dst[x] = alpha << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
  }
  return true;
}

} // namespace velmora

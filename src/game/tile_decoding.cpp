/*
 * Turns one background tile from a guest memory snapshot into 64 colour indexes, either by copying
 * an 8-bit tile or by decoding a Huffman-coded 4-bit one. Both decoders find their data through
 * per-tileset pointers read from the snapshot and keep no state between calls.
 */
#include "game/tile_decoding.hpp"

#include <cstring>

namespace velmora {

namespace {

constexpr std::uint32_t kTileset8Pointers = 0x03001BA0; // + 4 * tileset
constexpr std::uint32_t kHuffmanStarts = 0x03006D78;    // + 16 * tileset
constexpr std::uint32_t kHuffmanTables = 0x03006D7C;    // + 16 * tileset
constexpr int kLongestCode = 18;

// Reads bits least significant first from a byte stream in guest memory.
class BitReader {
public:
  BitReader(const GuestSnapshot& guest, std::uint32_t base, std::uint32_t bit)
      : guest_(guest), base_(base), bit_(bit) {}
  std::uint32_t next() {
    const std::uint32_t byte = guest_.read(base_ + bit_ / 8, 1);
    const std::uint32_t value = (byte >> (bit_ % 8)) & 1;
    ++bit_;
    return value;
  }

private:
  const GuestSnapshot& guest_;
  std::uint32_t base_;
  std::uint32_t bit_;
};

} // namespace

TilePixels decode_tile8(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile) {
  const std::uint32_t base = guest.read(kTileset8Pointers + 4 * tileset, 4);
  TilePixels out;
  std::memcpy(out.data(), guest.bytes(base + tile * 64 + 4, 64), 64);
  return out;
}

TilePixels decode_tile4(const GuestSnapshot& guest, std::uint32_t tileset, std::uint32_t tile) {
  const std::uint32_t table = guest.read(kHuffmanTables + 16 * tileset, 4);
  const std::uint32_t starts = guest.read(kHuffmanStarts + 16 * tileset, 4);
  const std::uint8_t* counts = guest.bytes(table, kLongestCode);
  // The table holds 18 code counts, one per length, then 18 offsets of each length's first symbol,
  // then the symbol bytes.
  const std::uint8_t* offsets = guest.bytes(table + kLongestCode, kLongestCode);
  // The stream is addressed from the start of ROM.
  BitReader bits(guest, kGuestRomBase, guest.read(starts + tile * 4, 4));
  TilePixels out;
  for (std::uint32_t i = 0; i < 32; ++i) {
    std::uint32_t code = 0;
    int length = 1;
    for (; length <= kLongestCode; ++length) {
      code = (code << 1) | bits.next();
      // Codes of one length are consecutive, so a value below the count ends the code. With counts
      // 1 and 1, bits 1, 0 give 1, which is not below 1 and becomes 0, then 0 at length 2: symbol
      // offsets[1] + 0.
      if (code < counts[length - 1]) {
        break;
      }
      code -= counts[length - 1];
    }
    // The loop leaves length at 19 when no code matched.
    if (length > kLongestCode) {
      throw ViewUnsupported("tile code longer than 18 bits");
    }
    const std::uint32_t symbol_index = offsets[length - 1] + code;
    if (symbol_index >= 256) {
      throw ViewUnsupported("tile code outside the symbol table");
    }
    const std::uint32_t symbol = guest.read(table + 2 * kLongestCode + symbol_index, 1);
    // The low four bits are the left pixel: 0x52 gives 2, then 5.
    out[2 * i] = static_cast<std::uint8_t>(symbol & 15);
    out[2 * i + 1] = static_cast<std::uint8_t>(symbol >> 4);
  }
  return out;
}

} // namespace velmora

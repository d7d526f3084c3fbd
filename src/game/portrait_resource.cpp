/*
 * Finds and decodes character portraits in ROM. The lookup follows a table pointer to the
 * character's record and returns the resource address stored there; decoding is a second call,
 * which checks that address itself. The decoder bounds-checks the header and the tile data,
 * unpacks the tiles if needed, then draws each pixel through the tile map and the palette.
 * Failures set the error text and return false.
 */
#include "game/portrait_resource.hpp"

#include "game/guest_memory.hpp"

namespace velmora {

namespace {

constexpr std::uint8_t kRawStorage = 26;
constexpr std::uint8_t kRunLengthStorage = 58;

// Little-endian reads of ROM addresses; false when any byte lies outside.
class RomBytes {
public:
  explicit RomBytes(std::span<const std::uint8_t> rom) : rom_(rom) {}
  // Works in 64 bits so that address plus count cannot wrap for 32-bit ROM addresses. The first
  // test must come before the subtraction.
  bool has(std::uint64_t address, std::uint64_t count) const {
    return address >= kGuestRomBase && address - kGuestRomBase + count <= rom_.size();
  }
  // Leaves out untouched on failure. It holds 32 bits, so count may be at most 4.
  bool value(std::uint64_t address, int count, std::uint32_t& out) const {
    if (!has(address, static_cast<std::uint64_t>(count))) {
      return false;
    }
    out = 0;
    for (int i = 0; i < count; ++i) {
      out |= std::uint32_t{rom_[address - kGuestRomBase + static_cast<std::uint64_t>(i)]} << (8 * i);
    }
    return true;
  }
  // Checks nothing: call has() for the whole range first.
  const std::uint8_t* at(std::uint64_t address) const { return rom_.data() + (address - kGuestRomBase); }

private:
  std::span<const std::uint8_t> rom_;
};

bool fail(std::string& error, const char* text) {
  error = text;
  return false;
}

// Spreads 5 bits over 8 by repeating the top bits: 31 becomes 255 and 16 becomes 132.
std::uint32_t widen(std::uint32_t c) { return (c << 3) | (c >> 2); }

// The GBA BIOS run-length format: header 0x30 and a 24-bit length, then
// runs (bit 7: next byte repeated (control & 0x7F) + 3 times) and literals
// ((control & 0x7F) + 1 bytes).
bool decode_run_length(const std::uint8_t* in, std::uint32_t n, std::uint32_t most,
                       std::vector<std::uint8_t>& out, std::string& error) {
  if (n < 4 || in[0] != 0x30) {
    return fail(error, "Invalid portrait RLE header");
  }
  const std::uint32_t length = in[1] | (in[2] << 8) | (std::uint32_t{in[3]} << 16);
  // Only whole 32-byte tiles are accepted, and no more than the caller's limit.
  if (length == 0 || length % 32 != 0 || length > most) {
    return fail(error, "Invalid portrait RLE header");
  }
  out.clear();
  std::uint32_t at = 4;
  while (out.size() < length) {
    if (at >= n) {
      return fail(error, "Truncated RLE control");
    }
    const std::uint8_t control = in[at++];
    if ((control & 0x80) != 0) {
      // Control 0x83 repeats the next byte 6 times, while 0x03 copies 4 bytes.
      const std::uint32_t count = (control & 0x7Fu) + 3;
      // An overrun is refused before anything is added, so a successful loop ends at exactly
      // length bytes.
      if (out.size() + count > length) {
        return fail(error, "RLE output overrun");
      }
      if (at >= n) {
        return fail(error, "Truncated RLE repeat");
      }
      out.insert(out.end(), count, in[at++]);
    } else {
      const std::uint32_t count = (control & 0x7Fu) + 1;
      if (out.size() + count > length) {
        return fail(error, "RLE output overrun");
      }
      if (at + count > n) {
        return fail(error, "Truncated RLE literal");
      }
      out.insert(out.end(), in + at, in + at + count);
      at += count;
    }
  }
  return true;
}

} // namespace

bool portrait_resource_address(std::span<const std::uint8_t> rom, int kind, int character, int size,
                               std::uint32_t& resource, std::string& error) {
  const bool known =
      (kind == 5 && character >= 0 && character < 36) || (kind == 6 && character >= 0 && character < 32);
  if (!known || (size != 40 && size != 32)) {
    return fail(error, "Invalid portrait request");
  }
  const RomBytes bytes(rom);
  std::uint32_t records = 0;
  // The second read runs only if the first one found the records. Character 2 at size 40 has its
  // pointer at records + 2 * 232 + 228 = records + 692.
  if (!bytes.value(std::uint64_t{kPortraitTables} + 4u * static_cast<std::uint32_t>(kind), 4, records) ||
      !bytes.value(std::uint64_t{records} + kPortraitRecordSize * static_cast<std::uint32_t>(character) +
                       (size == 40 ? kPortrait40Offset : kPortrait32Offset),
                   4, resource)) {
    return fail(error, "Portrait resource outside ROM");
  }
  return true;
}

bool decode_portrait_resource(std::span<const std::uint8_t> rom, std::uint32_t resource, int size,
                              PortraitPixels& out, std::string& error) {
  if (size != 40 && size != 32) {
    return fail(error, "Invalid portrait request");
  }
  const RomBytes bytes(rom);
  const std::uint32_t grid = static_cast<std::uint32_t>(size) / 8;
  const std::uint32_t cells = grid * grid;
  const std::uint64_t r = resource;
  // The tiles start on a 4-byte boundary after the 38-byte header, the tile map and a 2-byte
  // length. At size 40, with r a multiple of 4, the map ends at r + 88, the length is at r + 90
  // and the data at r + 92.
  const std::uint64_t data = (r + 2 * cells + 43) & ~std::uint64_t{3};
  if (!bytes.has(r, 38 + 2 * cells) || !bytes.has(data - 2, 2)) {
    return fail(error, "Portrait resource outside ROM");
  }
  const std::uint8_t* header = bytes.at(r);
  std::uint32_t columns = 0, rows = 0, stored = 0;
  // The ranges were checked above, so the results of these three reads can be ignored.
  bytes.value(r + 34, 2, columns);
  bytes.value(r + 36, 2, rows);
  bytes.value(data - 2, 2, stored);
  if ((header[0] != kRawStorage && header[0] != kRunLengthStorage) || (header[1] & 1) != 0 ||
      columns != grid || rows != grid) {
    return fail(error, "Unsupported portrait resource layout");
  }
  if (!bytes.has(data, stored)) {
    return fail(error, "Portrait resource outside ROM");
  }
  const std::uint32_t most = 32 * cells;
  std::vector<std::uint8_t> tiles;
  if (header[0] == kRawStorage) {
    if (stored == 0 || stored % 32 != 0 || stored > most) {
      return fail(error, "Invalid raw tile count");
    }
    tiles.assign(bytes.at(data), bytes.at(data) + stored);
  } else if (!decode_run_length(bytes.at(data), stored, most, tiles, error)) {
    return false;
  }
  std::uint32_t palette[16];
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t c = header[2 + 2 * i] | (header[3 + 2 * i] << 8);
    palette[i] = (widen(c & 31) << 16) | (widen((c >> 5) & 31) << 8) | widen((c >> 10) & 31);
  }
  const std::uint32_t tile_count = static_cast<std::uint32_t>(tiles.size()) / 32;
  // From here on out is overwritten. A bad tile number in the loop leaves it partly drawn, so it
  // may be used only when the call returns true.
  out.size = size;
  out.rgb.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), 0);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      const std::uint8_t* cell = header + 38 + 2 * ((i / 8) * grid + j / 8);
      const std::uint32_t entry = cell[0] | (cell[1] << 8);
      const std::uint32_t tile = entry & 0x3FF;
      if (tile >= tile_count) {
        return fail(error, "Portrait tile out of range");
      }
      const int x = (entry & 0x400) != 0 ? 7 - j % 8 : j % 8;
      const int y = (entry & 0x800) != 0 ? 7 - i % 8 : i % 8;
      // A tile row is 4 bytes with the left pixel in the low half: x = 3, y = 2 reads byte 9 and
      // takes its high half.
      const std::uint8_t pair = tiles[tile * 32 + static_cast<std::uint32_t>(y * 4 + x / 2)];
      const int index = (x & 1) != 0 ? pair >> 4 : pair & 15;
      out.rgb[static_cast<std::size_t>(i * size + j)] = palette[index];
    }
  }
  return true;
}

} // namespace velmora

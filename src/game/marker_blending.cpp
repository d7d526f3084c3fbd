/*
 * Turns the cells of effect actors into the OAM attributes they are expected to have, then looks
 * for those in a line's OAM. The result is a pair of tables that can differ from that OAM only at
 * matching entries, hidden in one and shown in the other. MarkerTables holds the latest pair and,
 * with its cache on, derives it again only when the OAM bytes or the list differ from the stored
 * key. average_bytes() blends two equally long buffers into the first.
 */
#include "game/marker_blending.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace velmora {

namespace {

constexpr std::uint16_t kAffine = 0x0100;
constexpr std::uint16_t kKindBits = 0x0300; // affine, and disabled or double size
constexpr std::uint16_t kHidden = 0x0200;   // bits 8-9 = 0b10: not drawn, either kind
constexpr std::uint16_t kMosaic = 0x1000;
constexpr std::uint16_t kIgnored = kKindBits | kMosaic;

std::uint16_t half(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void set_half(std::uint8_t* p, std::uint16_t value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}

} // namespace

FlickerEntry obj_attributes(const MarginSprite& cell, int x, int y, std::uint32_t tile) {
  FlickerEntry e;
  // Screen positions wrap to the field widths, 8 bits for y and 9 for x: -8 becomes 0xF8 and
  // 0x1F8.
  e.attr0 = static_cast<std::uint16_t>((y & 0xFF) | (cell.affine ? kAffine : 0) |
                                       (cell.affine && cell.double_size ? 0x0200 : 0) |
                                       ((cell.flags & 0x10) != 0 ? 0x2000 : 0) | (cell.shape << 14));
  // Bits 9-13 have two meanings: an affine entry names its parameter group there, any other puts
  // its flips in bits 12 and 13. Flip flags of an affine cell are therefore dropped.
  const std::uint16_t transform =
      cell.affine ? static_cast<std::uint16_t>((cell.affine_group & 31) << 9)
                  : static_cast<std::uint16_t>(((cell.flags & 1) << 12) | ((cell.flags & 2) << 12));
  e.attr1 = static_cast<std::uint16_t>((x & 0x1FF) | transform | (cell.size << 14));
  e.attr2 =
      static_cast<std::uint16_t>((tile & 0x3FF) | (((cell.flags >> 2) & 3) << 10) | ((cell.bank & 15) << 12));
  return e;
}

FlickerEntry flicker_entry(const MarginSprite& cell, int camera_x, int camera_y) {
  return obj_attributes(cell, cell.x - camera_x, cell.y - camera_y, cell.obj_tile);
}

std::vector<FlickerEntry> build_flicker_list(const std::vector<MarginSprite>& sprites, int camera_x,
                                             int camera_y) {
  std::vector<FlickerEntry> list;
  for (const MarginSprite& s : sprites) {
    if (!s.effect) {
      continue;
    }
    // Tested before the push, so 128 entries are accepted and the next one throws.
    if (list.size() == kMostFlickerEntries) {
      throw ViewUnsupported("more than 128 flickering markers");
    }
    list.push_back(flicker_entry(s, camera_x, camera_y));
  }
  return list;
}

void derive_marker_tables(const std::uint8_t* oam, const std::vector<FlickerEntry>& list, OamTable& hidden,
                          OamTable& shown) {
  std::memcpy(hidden.data(), oam, hidden.size());
  std::memcpy(shown.data(), oam, shown.size());
  // Entries are 8 bytes apart. The fourth halfword belongs to the affine parameters, so it is
  // copied but neither compared nor changed.
  for (std::size_t at = 0; at < hidden.size(); at += 8) {
    const std::uint16_t attr0 = half(oam + at), attr1 = half(oam + at + 2), attr2 = half(oam + at + 4);
    for (const FlickerEntry& e : list) {
      // An entry the game has hidden as 0x0240 still matches a listed 0x0040, because both reduce
      // to 0x0040. The hidden table then gets 0x0240 and the shown one 0x0040.
      if ((attr0 & ~kIgnored) != (e.attr0 & ~kIgnored) || attr1 != e.attr1 || attr2 != e.attr2) {
        continue;
      }
      // Only bits 8-9 are replaced, so the entry keeps its own mosaic bit in both tables.
      set_half(hidden.data() + at, static_cast<std::uint16_t>((attr0 & ~kKindBits) | kHidden));
      set_half(shown.data() + at, static_cast<std::uint16_t>((attr0 & ~kKindBits) | (e.attr0 & kKindBits)));
      break;
    }
  }
}

void MarkerTables::update(const std::uint8_t* oam, const std::vector<FlickerEntry>& list) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = timed_ ? Clock::now() : Clock::time_point{};
  ++stats_.calls;
  // The cheap tests come first; the full comparison of 1,024 OAM bytes runs only when the lists
  // are equal.
  if (cache_ && valid_ && list == list_ && std::memcmp(oam, oam_.data(), oam_.size()) == 0) {
    ++stats_.hits;
  } else {
    derive_marker_tables(oam, list, hidden_, shown_);
    if (cache_ && list.size() <= kMostFlickerEntries) {
      std::memcpy(oam_.data(), oam, oam_.size());
      list_ = list;
      valid_ = true;
    }
  }
  if (timed_) {
    stats_.total_ns += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
  }
}

void MarkerTables::print_statistics() const {
  std::fprintf(stderr, "[dither-oam] cache=%u calls=%llu hits=%llu misses=%llu key_bytes=%zu\n",
               cache_ ? 1u : 0u, static_cast<unsigned long long>(stats_.calls),
               static_cast<unsigned long long>(stats_.hits),
               static_cast<unsigned long long>(stats_.calls - stats_.hits), kMarkerCacheKeyBytes);
}

void MarkerTables::print_time() const {
  std::fprintf(stderr, "[dither-oam-time] cache=%u calls=%llu total_ns=%llu\n", cache_ ? 1u : 0u,
               static_cast<unsigned long long>(stats_.calls),
               static_cast<unsigned long long>(stats_.total_ns));
}

void average_bytes(std::uint8_t* a, const std::uint8_t* b, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    // The sum is formed as int, so 255 and 255 do not overflow. Adding 1 rounds halves up: 10 and
    // 13 give 12.
    a[i] = static_cast<std::uint8_t>((a[i] + b[i] + 1) >> 1);
  }
}

} // namespace velmora

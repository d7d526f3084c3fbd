#pragma once
// Markers the game flickers by showing them only on alternate frames are
// shown steady and half-transparent: each line is rendered once with them
// hidden and once with them shown, and the two are averaged. The markers
// are the OAM entries the game writes for its effect actors; which entries
// those are follows from the actors' animation cells (the flicker list).
//
// Hiding and showing an entry: attribute 0 bits 8-9 are 0b10 for a hidden
// entry of either kind (bit 9 alone would turn an affine sprite's double
// size on and leave it visible), and take the game's own bits 8-9 for a
// shown one (so an affine sprite keeps its double-size flag). Entries are
// matched with bits 8, 9 and 12 (mosaic) of attribute 0 ignored: the game
// hides an entry through bits 8-9.

#include <array>
#include <cstdint>
#include <vector>

#include "game/margin_sprites.hpp"

namespace velmora {

// Attributes 0-2 of one OAM entry as the game writes it for a shown cell
// of an effect actor, attribute 0 without its mosaic bit.
struct FlickerEntry {
  std::uint16_t attr0 = 0, attr1 = 0, attr2 = 0;
  bool operator==(const FlickerEntry&) const = default;
};

inline constexpr std::size_t kMostFlickerEntries = 128;
// What the sprite cache compares and keeps: the line's OAM, the two tables
// and the flicker list with its length.
inline constexpr std::size_t kMarkerCacheKeyBytes = 3856;

// Attributes 0-2 of an OBJ that draws `cell` with its box's top-left
// corner at (x, y) and its graphics from OBJ tile `tile`.
FlickerEntry obj_attributes(const MarginSprite& cell, int x, int y, std::uint32_t tile);

// The entry the game writes for `cell` with the camera at (camera_x,
// camera_y).
FlickerEntry flicker_entry(const MarginSprite& cell, int camera_x, int camera_y);

// The entries of every effect actor's cells among `sprites`.
// ViewUnsupported for more than 128.
std::vector<FlickerEntry> build_flicker_list(const std::vector<MarginSprite>& sprites, int camera_x,
                                             int camera_y);

using OamTable = std::array<std::uint8_t, 1024>;

// Table `hidden` and table `shown` from a line's OAM: copies in which
// every entry that matches the list is disabled or shown.
void derive_marker_tables(const std::uint8_t* oam, const std::vector<FlickerEntry>& list, OamTable& hidden,
                          OamTable& shown);

struct MarkerSwitches {
  bool blend = false;        // the blend setting
  bool sprite_cache = false; // the sprite_cache setting
};

struct MarkerStatistics {
  std::uint64_t calls = 0;
  std::uint64_t hits = 0;
  std::uint64_t total_ns = 0;
};

// The two tables of a line, reused while the line's OAM and the flicker
// list stay those they were derived from (with the cache on).
class MarkerTables {
public:
  // `timed`: the time spent here is added up.
  explicit MarkerTables(bool timed = false) : timed_(timed) {}

  void set_cache(bool on) {
    cache_ = on;
    if (!on) {
      valid_ = false;
    }
  }
  bool cache() const { return cache_; }
  void forget() { valid_ = false; }

  // The tables for a line with `oam` (1,024 bytes) and `list`.
  void update(const std::uint8_t* oam, const std::vector<FlickerEntry>& list);
  const OamTable& hidden() const { return hidden_; }
  const OamTable& shown() const { return shown_; }
  const MarkerStatistics& statistics() const { return stats_; }

  // "[dither-oam] cache=%u calls=%llu hits=%llu misses=%llu key_bytes=%zu\n"
  void print_statistics() const;
  // "[dither-oam-time] cache=%u calls=%llu total_ns=%llu\n"
  void print_time() const;

private:
  bool timed_ = false;
  bool cache_ = false;
  bool valid_ = false;
  OamTable oam_{};
  std::vector<FlickerEntry> list_;
  OamTable hidden_{}, shown_{};
  MarkerStatistics stats_;
};

// Every byte of `a` becomes the rounded-up mean of it and `b`'s.
void average_bytes(std::uint8_t* a, const std::uint8_t* b, std::size_t size);

} // namespace velmora

#pragma once
// The index the observer finds portraits with: every 3x3 block of every
// signature whose top-left pixel is dark (the only blocks the observer
// looks up), at each of the 16 tint levels a fading portrait passes
// through, hashed by its nine colours; and a second table of the same
// blocks keyed by their shape alone (which pixels share a colour and how
// the colours rank by brightness), for blocks whose colours changed.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/portrait_signature.hpp"

namespace velmora {

inline constexpr int kTintLevels = 16; // level 16 is the portrait as drawn
inline constexpr int kDarkChannel = 41;
// Block corners lie in rows and columns 4 .. size - 7 of the portrait.
inline constexpr int kBlockMargin = 4;

// Per channel: 5-bit c = channel >> 3, c' = level * c >> 4, back to 8 bits
// as (c' >> 2) | (c' << 3).
std::uint32_t tint_rgb(std::uint32_t rgb, int level);
inline bool dark_rgb(std::uint32_t rgb) {
  return (rgb >> 16) <= kDarkChannel && ((rgb >> 8) & 0xFF) <= kDarkChannel && (rgb & 0xFF) <= kDarkChannel;
}

using Block = std::array<std::uint32_t, 9>; // 0xRRGGBB, rows first

// 64-bit FNV-1a over the nine colours, three bytes each (R, G, B).
std::uint64_t block_hash(const Block& block);
// The block's shape; none with fewer than 4 distinct colours.
std::optional<std::uint64_t> block_pattern(const Block& block);

struct IndexEntry {
  std::uint64_t hash = 0;
  std::uint16_t signature = 0; // into PortraitIndex::signatures()
  std::uint8_t ox = 0, oy = 0; // the block's corner inside the portrait
  std::uint8_t level = 0;      // 1..16
};

struct PatternEntry {
  std::uint64_t pattern = 0;
  std::uint32_t corner = 0; // the block's top-left colour as drawn
  std::uint16_t signature = 0;
  std::uint8_t ox = 0, oy = 0;
};

class PortraitIndex {
public:
  PortraitIndex() = default;
  explicit PortraitIndex(std::vector<PortraitSignature> signatures);

  const std::vector<PortraitSignature>& signatures() const { return signatures_; }
  bool empty() const { return signatures_.empty(); }
  // Whether a dark pixel is the corner of some block at some level: the
  // observer hashes no other.
  bool corner(std::uint32_t rgb) const {
    const std::size_t i = dark_slot(rgb);
    return ((corners_[i / 64] >> (i % 64)) & 1) != 0;
  }
  std::span<const IndexEntry> lookup(std::uint64_t hash) const;
  std::span<const PatternEntry> lookup_pattern(std::uint64_t pattern) const;
  std::size_t entries() const { return entries_.size(); }
  std::size_t pattern_entries() const { return patterns_.size(); }

private:
  static std::size_t dark_slot(std::uint32_t rgb) {
    constexpr std::size_t n = kDarkChannel + 1;
    return ((rgb >> 16) * n + ((rgb >> 8) & 0xFF)) * n + (rgb & 0xFF);
  }

  std::vector<PortraitSignature> signatures_;
  std::vector<std::uint64_t> corners_; // a bit per dark colour
  std::vector<IndexEntry> entries_;    // sorted by hash
  std::vector<PatternEntry> patterns_; // sorted by pattern
  std::vector<std::uint32_t> first_;   // by the hash's top 16 bits: the first entry
  std::vector<std::uint32_t> pattern_first_;
};

// Built once at start-up from the decoded signatures.
PortraitIndex build_portrait_index(std::vector<PortraitSignature> signatures);

} // namespace velmora

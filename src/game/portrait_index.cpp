/*
 * Turns portrait signatures into two sorted tables that map a 3x3 block of screen pixels back to
 * the portraits and offsets it may come from. The constructor walks the blocks of each signature,
 * files them by exact colour hash for each tint level and by shape as drawn, and marks the
 * possible corner colours in a bitmap. Sorting comes next, then the bucket tables, which depend on
 * the sorted order. A lookup jumps to a bucket by the key's top 16 bits and searches just that
 * slice.
 */
#include "game/portrait_index.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::uint64_t kFnvBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;
constexpr int kBucketBits = 16;

// Works on 5-bit values and copies the top bits into the low ones on the way back. Channel 248 at
// level 8 gives 31 * 8 >> 4 = 15, then 3 | 120 = 123. Level 16 keeps the 5-bit value but replaces
// the low three bits, so 40 becomes 41.
std::uint32_t tint_channel(std::uint32_t channel, int level) {
  const std::uint32_t c = static_cast<std::uint32_t>(level) * (channel >> 3) >> 4;
  return ((c >> 2) | (c << 3)) & 0xFF;
}

// The mask lets callers pass a shifted colour without cutting it down to one byte; the product
// wraps modulo 2^64.
std::uint64_t fnv_byte(std::uint64_t h, std::uint32_t byte) { return (h ^ (byte & 0xFF)) * kFnvPrime; }

std::size_t bucket_of(std::uint64_t value) { return static_cast<std::size_t>(value >> (64 - kBucketBits)); }

// first[b] is the first entry whose key's bucket is b or later.
template <typename Entry, typename Key>
std::vector<std::uint32_t> bucket_starts(const std::vector<Entry>& entries, Key key) {
  // One slot more than there are buckets, so first[b + 1] exists for the last bucket too and
  // equals the entry count. Entries in buckets 0, 0 and 2 give starts 0, 2, 2, 3. The single
  // forward pass needs entries sorted by key.
  std::vector<std::uint32_t> first((std::size_t{1} << kBucketBits) + 1, 0);
  std::size_t at = 0;
  for (std::size_t b = 0; b < first.size(); ++b) {
    while (at < entries.size() && bucket_of(key(entries[at])) < b) {
      ++at;
    }
    first[b] = static_cast<std::uint32_t>(at);
  }
  return first;
}

template <typename Entry, typename Key>
std::span<const Entry> equal_range(const std::vector<Entry>& entries, const std::vector<std::uint32_t>& first,
                                   std::uint64_t value, Key key) {
  // A default-constructed index has no bucket table either, so this must return before first is
  // read.
  if (entries.empty()) {
    return {};
  }
  const std::size_t b = bucket_of(value);
  const auto begin = entries.begin() + first[b], end = entries.begin() + first[b + 1];
  const auto lo =
      std::lower_bound(begin, end, value, [&](const Entry& e, std::uint64_t v) { return key(e) < v; });
  auto hi = lo;
  while (hi != end && key(*hi) == value) {
    ++hi;
  }
  // The span points into the index's own vector and is valid only while that vector lives
  // unchanged.
  return {entries.data() + (lo - entries.begin()), static_cast<std::size_t>(hi - lo)};
}

} // namespace

std::uint32_t tint_rgb(std::uint32_t rgb, int level) {
  return tint_channel(rgb >> 16, level) << 16 | tint_channel((rgb >> 8) & 0xFF, level) << 8 |
         tint_channel(rgb & 0xFF, level);
}

std::uint64_t block_hash(const Block& block) {
  std::uint64_t h = kFnvBasis;
  for (const std::uint32_t c : block) {
    h = fnv_byte(fnv_byte(fnv_byte(h, c >> 16), c >> 8), c);
  }
  return h;
}

// Hashes nine labels followed by one rank per distinct colour. Colours P Q Q R P S start with
// labels 0 1 1 2 0 3, whatever the colours are.
std::optional<std::uint64_t> block_pattern(const Block& block) {
  // Each pixel's colour as the number of its first appearance.
  std::array<std::uint32_t, 9> distinct{};
  std::array<std::uint8_t, 9> label{};
  int count = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    int found = 0;
    while (found < count && distinct[static_cast<std::size_t>(found)] != block[i]) {
      ++found;
    }
    if (found == count) {
      distinct[static_cast<std::size_t>(count++)] = block[i];
    }
    label[i] = static_cast<std::uint8_t>(found);
  }
  if (count < 4) {
    return std::nullopt;
  }
  // The distinct colours' ranks by brightness (ties by first appearance),
  // which a uniform fade keeps.
  const auto brightness = [](std::uint32_t c) { return (c >> 16) + ((c >> 8) & 0xFF) + (c & 0xFF); };
  std::uint64_t h = kFnvBasis;
  for (const std::uint8_t l : label) {
    h = fnv_byte(h, l);
  }
  for (int i = 0; i < count; ++i) {
    int rank = 0;
    for (int j = 0; j < count; ++j) {
      const std::uint32_t bi = brightness(distinct[static_cast<std::size_t>(i)]);
      const std::uint32_t bj = brightness(distinct[static_cast<std::size_t>(j)]);
      rank += bj < bi || (bj == bi && j < i) ? 1 : 0;
    }
    // The 0x10 bit keeps rank bytes (0x10 and up) apart from label bytes (0 to 8).
    h = fnv_byte(h, static_cast<std::uint32_t>(rank) | 0x10);
  }
  return h;
}

PortraitIndex::PortraitIndex(std::vector<PortraitSignature> signatures)
    : signatures_(std::move(signatures)),
      corners_(((kDarkChannel + 1) * (kDarkChannel + 1) * (kDarkChannel + 1) + 63) / 64) {
  for (std::size_t s = 0; s < signatures_.size(); ++s) {
    const PortraitSignature& sig = signatures_[s];
    // A side of 32 gives corners 4 to 25, so blocks stay four pixels clear of every edge; a side
    // below 11 gives no blocks.
    const int last = sig.size - 7;
    for (int oy = kBlockMargin; oy <= last; ++oy) {
      for (int ox = kBlockMargin; ox <= last; ++ox) {
        Block block;
        for (int i = 0; i < 9; ++i) {
          block[static_cast<std::size_t>(i)] =
              sig.rgb[static_cast<std::size_t>((oy + i / 3) * sig.size + ox + i % 3)];
        }
        const auto place = [&](auto entry) {
          entry.signature = static_cast<std::uint16_t>(s);
          entry.ox = static_cast<std::uint8_t>(ox);
          entry.oy = static_cast<std::uint8_t>(oy);
          return entry;
        };
        // The shape table takes the block once, untinted, and its corner must be dark as drawn.
        if (dark_rgb(block[0])) {
          if (const auto pattern = block_pattern(block)) {
            PatternEntry e = place(PatternEntry{});
            e.pattern = *pattern;
            e.corner = block[0];
            patterns_.push_back(e);
          }
        }
        for (int level = 1; level <= kTintLevels; ++level) {
          // A bright corner can turn dark when faded: channel 248 is 41 at level 3. The bit is set
          // before the flat test because shape matches also try levels at which the tinted block
          // is flat, and the observer drops pixels whose bit is clear.
          if (const std::uint32_t c = tint_rgb(block[0], level); dark_rgb(c)) {
            corners_[dark_slot(c) / 64] |= std::uint64_t{1} << (dark_slot(c) % 64);
          }
          Block tinted;
          for (std::size_t i = 0; i < 9; ++i) {
            tinted[i] = tint_rgb(block[i], level);
          }
          // A block of one colour says nothing about where it is: on a
          // flat or black screen it would stand for every portrait.
          const bool flat =
              std::all_of(tinted.begin(), tinted.end(), [&](std::uint32_t c) { return c == tinted[0]; });
          if (flat || !dark_rgb(tinted[0])) {
            continue;
          }
          IndexEntry e = place(IndexEntry{});
          e.hash = block_hash(tinted);
          e.level = static_cast<std::uint8_t>(level);
          entries_.push_back(e);
        }
      }
    }
  }
  std::sort(entries_.begin(), entries_.end(),
            [](const IndexEntry& a, const IndexEntry& b) { return a.hash < b.hash; });
  // The second sort key puts entries of equal pattern and corner side by side, which the
  // observer's grouping relies on.
  std::sort(patterns_.begin(), patterns_.end(), [](const PatternEntry& a, const PatternEntry& b) {
    return a.pattern != b.pattern ? a.pattern < b.pattern : a.corner < b.corner;
  });
  first_ = bucket_starts(entries_, [](const IndexEntry& e) { return e.hash; });
  pattern_first_ = bucket_starts(patterns_, [](const PatternEntry& e) { return e.pattern; });
}

// An equal hash is only a candidate, since several portraits, offsets or levels can share it; the
// caller has to compare the pixels.
std::span<const IndexEntry> PortraitIndex::lookup(std::uint64_t hash) const {
  return equal_range(entries_, first_, hash, [](const IndexEntry& e) { return e.hash; });
}

std::span<const PatternEntry> PortraitIndex::lookup_pattern(std::uint64_t pattern) const {
  return equal_range(patterns_, pattern_first_, pattern, [](const PatternEntry& e) { return e.pattern; });
}

PortraitIndex build_portrait_index(std::vector<PortraitSignature> signatures) {
  return PortraitIndex(std::move(signatures));
}

} // namespace velmora

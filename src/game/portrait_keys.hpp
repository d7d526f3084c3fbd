#pragma once
// The portrait keys: 0..31 name actor kind 6's characters 0..31, 32..67
// kind 5's characters 0..35, and 68 and 69 the side emblems. Each key's text
// names its HD artwork file ("<text>.bmp").

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

inline constexpr int kCharacterPortraitKeys = 68;
inline constexpr int kPortraitKeys = 70; // with the two emblems
inline constexpr int kEmblemGoodKey = 68;
inline constexpr int kEmblemEvilKey = 69;

struct PortraitKeyRow {
  int kind = 0;      // 5 or 6
  int character = 0; // below 36 for kind 5, 32 for kind 6
  std::string_view text;
};

// Rows 0..67 in key order.
const PortraitKeyRow& portrait_key_row(int key);

// The key's file name stem; empty for a key outside 0..69.
std::string_view portrait_key_text(int key);

// The key of a portrait-bearing character, if it is one.
std::optional<int> portrait_key_of(int kind, int character);

} // namespace velmora

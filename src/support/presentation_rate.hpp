#pragma once
// The presentation rates the window can pace to, and how a rate is written
// wherever one is given (TESSALY_PRESENT_HZ, the settings file).

#include <optional>
#include <string_view>

namespace velmora {

constexpr bool is_presentation_rate(long hz) { return hz == 60 || hz == 120 || hz == 144 || hz == 165; }

// The rate `text` names: exactly "60", "120", "144" or "165"; nothing for
// anything else (other numbers, signs, blanks, trailing characters).
constexpr std::optional<int> parse_presentation_rate(std::string_view text) {
  for (const int hz : {60, 120, 144, 165}) {
    const std::string_view name = hz == 60 ? "60" : hz == 120 ? "120" : hz == 144 ? "144" : "165";
    if (text == name) {
      return hz;
    }
  }
  return std::nullopt;
}

} // namespace velmora

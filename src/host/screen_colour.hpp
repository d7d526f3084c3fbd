#pragma once
// Colour treatments that make the GBA's colours look like one of its
// screens: a table from every BGR555 colour to RGB24.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace velmora {

enum class ScreenMode : int { Raw = 0, Unlit = 1, Frontlit = 2, Backlit = 3, Classic = 4 };

// "raw", "unlit", "frontlit", "backlit", "classic" (exact); nothing else.
std::optional<ScreenMode> parse_screen_mode(std::string_view text);

class ScreenColourTable {
public:
  // Nothing for Raw: frames pass through unchanged.
  static std::unique_ptr<ScreenColourTable> build(ScreenMode mode);

  // RGB of the colour with 5-bit levels r, g, b.
  const std::array<std::uint8_t, 3>& at(std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
    return entries_[(b << 10) | (g << 5) | r];
  }
  // Treats a whole RGB24 frame into `out`.
  void apply(const std::uint8_t* frame, std::uint8_t* out, std::size_t pixels) const;

private:
  std::array<std::array<std::uint8_t, 3>, 32768> entries_{};
};

} // namespace velmora

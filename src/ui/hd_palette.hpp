#pragma once
// The 22 colours the HD panels are painted with (0xRRGGBB, the settings'
// `colours`), by the role each plays.

#include <array>
#include <cstdint>

#include "ui/settings_file.hpp"

namespace velmora {

using HdPalette = std::array<std::uint32_t, kPaletteColours>;

enum class PaletteRole {
  BackgroundTop = 0,
  BackgroundBottom,
  BorderLight,
  BorderDark,
  PortraitBorder,
  NameText,
  HealthText,
  StatText,
  SwordIcon,
  BowIcon,
  FootIcon,
  HealthFill,
  LowHealthFill,
  HealthTrack,
  SpiritText,
  TurnText,
  SpiritIcon,
  TurnIcon,
  FreeMoveOutline,
  RallyOutline,
  DisorderOutline,
  OnslaughtOutline,
};

// The role's colour as an opaque canvas word (0xAARRGGBB).
inline std::uint32_t palette_argb(const HdPalette& palette, PaletteRole role) {
  return 0xFF000000u | (palette[static_cast<std::size_t>(role)] & 0xFFFFFFu);
}

// The palette a new settings file starts with.
inline HdPalette default_hd_palette() {
  HdPalette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = hd_palette()[i].new_file;
  }
  return palette;
}

} // namespace velmora

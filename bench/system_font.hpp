#pragma once
// The UI font as a fresh machine finds it, loaded once; null when the
// system has none (the benchmarks that need it then skip).

#include <exception>
#include <optional>

#include "game/ui_font.hpp"

namespace velmora::bench {

inline const FontFace* system_face() {
  static const std::optional<UiFont> font = []() -> std::optional<UiFont> {
    try {
      return find_ui_font("");
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }();
  return font ? &font->face : nullptr;
}

} // namespace velmora::bench

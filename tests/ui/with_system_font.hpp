#pragma once
// Tests that draw text with the font a fresh machine finds, some of them in
// a real window; skipped where there is no font or no display.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "game/ui_font.hpp"
#include "host/host_window.hpp"

namespace velmora::test {

class WithSystemFont : public ::testing::Test {
protected:
  void SetUp() override {
    try {
      font_.emplace(find_ui_font(""));
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no system TrueType font";
    }
  }
  std::optional<UiFont> font_;
};

// A real window (the test command's Xvfb) with `scale`, drawn by the
// software renderer, which keeps what was drawn for reading back.
class WindowWithSystemFont : public WithSystemFont {
protected:
  void open_window(int scale, const char* title) {
    WithSystemFont::SetUp();
    if (IsSkipped()) {
      return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    HostWindowOptions shape;
    shape.scale = scale;
    shape.title = title;
    ASSERT_TRUE(window.create(shape));
  }
  void TearDown() override { window.shutdown(); }

  std::array<int, 3> pixel_at(int x, int y) {
    std::uint32_t argb = 0;
    const SDL_Rect r{x, y, 1, 1};
    SDL_RenderReadPixels(window.renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF)};
  }

  HostWindow window;
};

} // namespace velmora::test

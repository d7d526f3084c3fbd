#pragma once
// Tests that draw text with the font a fresh machine finds; skipped where
// there is none.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "game/ui_font.hpp"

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

} // namespace velmora::test

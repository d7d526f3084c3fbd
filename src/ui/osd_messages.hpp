#pragma once
// On-screen messages: one short line at a time over the game picture
// (slot saved, paused, fast-forward, screenshot saved...), shown for about
// two seconds. A new message replaces the one on screen. Drawn in the
// window's Messages layer, under the HD panels, at the picture's
// bottom-right corner, scaled with the picture.

#include <SDL.h>

#include <cstdint>
#include <string>

#include "game/font_face.hpp"
#include "host/present_layout.hpp"
#include "ui/labels.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

inline constexpr std::uint32_t kOsdMessageMs = 2000;

// What the last draw put on screen (empty text: nothing), for tests.
struct DrawnOsdMessage {
  std::string text;
  SDL_Rect box{};
  double bar = -1; // the filled part of the bar, -1 without one
};

class OsdMessages {
public:
  // `settings`: its `osd_messages` switch turns the messages off; always on
  // without a record. `face`: the UI font; nothing is drawn without one.
  OsdMessages(const SettingsRecord* settings, const FontFace* face) : settings_(settings), face_(face) {}

  // Replaces the message on screen. `bar` in 0..1 adds a thin bar below the
  // text filled that far (how much rewind history is left); -1 for none.
  void show(std::string text, std::uint32_t now_ms, double bar = -1);
  void clear() { text_.clear(); }

  bool enabled() const { return settings_ == nullptr || settings_->osd_messages; }
  // The message on screen at `now_ms`, empty when none.
  std::string visible_text(std::uint32_t now_ms) const;
  // The bar of the last message (-1 without one).
  double bar() const { return bar_; }

  // Draws in drawable pixels at the picture `layout`.
  void draw(SDL_Renderer* renderer, const PresentLayout& layout, std::uint32_t now_ms);
  const DrawnOsdMessage& last_drawn() const { return drawn_; }

private:
  const SettingsRecord* settings_;
  const FontFace* face_;
  LabelCache labels_{64};
  std::string text_;
  std::uint32_t since_ms_ = 0;
  double bar_ = -1;
  DrawnOsdMessage drawn_;
};

} // namespace velmora

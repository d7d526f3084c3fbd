/*
 * Holds one message with its start time and optional bar, and paints it in a box at the picture's
 * bottom-right corner. show() stores the message, visible_text() decides from the caller's clock
 * whether it still counts, and draw() asks visible_text() on every call, so no timer is needed.
 * All times must come from the same millisecond clock.
 */
#include "ui/osd_messages.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

void OsdMessages::show(std::string text, std::uint32_t now_ms, double bar) {
  if (!enabled()) {
    text_.clear();
    return;
  }
  text_ = std::move(text);
  since_ms_ = now_ms;
  // Any negative bar becomes -1, the mark for no bar, and values above 1 become 1, so the fill
  // cannot outgrow its track.
  bar_ = bar < 0 ? -1 : std::min(bar, 1.0);
}

std::string OsdMessages::visible_text(std::uint32_t now_ms) const {
  // The unsigned difference survives the clock's wrap: shown at 4294967000 and asked at 704, the
  // age is 1000 ms.
  if (text_.empty() || !enabled() || now_ms - since_ms_ >= kOsdMessageMs) {
    return {};
  }
  return text_;
}

void OsdMessages::draw(SDL_Renderer* renderer, const PresentLayout& layout, std::uint32_t now_ms) {
  drawn_ = {};
  const std::string text = visible_text(now_ms);
  if (text.empty() || face_ == nullptr || renderer == nullptr || layout.w < 1 || layout.h < 1) {
    return;
  }
  // Drawable pixels: the text keeps its size whatever the logical size.
  int logical_w = 0, logical_h = 0;
  SDL_Rect viewport{};
  SDL_RenderGetLogicalSize(renderer, &logical_w, &logical_h);
  SDL_RenderGetViewport(renderer, &viewport);
  SDL_RenderSetLogicalSize(renderer, 0, 0);
  SDL_RenderSetViewport(renderer, nullptr);

  double size = std::max(9.0, layout.h / 20.0);
  double advance = labels_.menu_label(*face_, text, size).advance;
  // A long line gets smaller rather than reach the commander panel's corner.
  const double widest = std::min(layout.w - layout.h * 0.3, layout.w * 0.7);
  if (advance + size * 0.9 > widest && widest > 0) {
    size = std::max(6.0, size * widest / (advance + size * 0.9));
    // Measured again because the box width below must match the smaller text.
    advance = labels_.menu_label(*face_, text, size).advance;
  }
  const double pad = size * 0.45;
  const double bar_h = bar_ >= 0 ? std::max(2.0, size * 0.16) : 0;
  const int w = static_cast<int>(std::ceil(advance + 2 * pad));
  const int h = static_cast<int>(std::ceil(size * 1.5 + (bar_ >= 0 ? bar_h + pad * 0.5 : 0)));
  const int margin = static_cast<int>(std::ceil(size * 0.4));
  const SDL_Rect box{layout.x + layout.w - w - margin, layout.y + layout.h - h - margin, w, h};
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(renderer, 8, 12, 22, 200);
  SDL_RenderFillRect(renderer, &box);
  const SDL_FRect line{static_cast<float>(box.x + pad), static_cast<float>(box.y),
                       static_cast<float>(w - 2 * pad), static_cast<float>(size * 1.5)};
  draw_label(renderer, labels_, *face_, line, text, size, LabelAlign::Left, 0xFFFFFFFFu);
  if (bar_ >= 0) {
    const SDL_FRect track{line.x, static_cast<float>(box.y + h - pad * 0.5 - bar_h), line.w,
                          static_cast<float>(bar_h)};
    SDL_SetRenderDrawColor(renderer, 70, 80, 100, 220);
    SDL_RenderFillRectF(renderer, &track);
    SDL_FRect filled = track;
    filled.w = static_cast<float>(track.w * bar_);
    SDL_SetRenderDrawColor(renderer, 240, 222, 180, 255);
    SDL_RenderFillRectF(renderer, &filled);
  }
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  SDL_RenderSetLogicalSize(renderer, logical_w, logical_h);
  SDL_RenderSetViewport(renderer, logical_w != 0 ? nullptr : &viewport);
  // Set last, so a draw that returned early leaves the empty record from the top.
  drawn_ = {text, box, bar_};
}

} // namespace velmora

/*
 * Paints two sample panels at the renderer's real pixel size and shows them. draw_panel_preview
 * hands each to draw_picture, which keeps the pixels in the caller's PanelPreview and runs the
 * paint callback again only when size or palette differs. The texture is made and destroyed on
 * each draw, so PanelPreview holds nothing that belongs to the renderer.
 */
#include "ui/panel_preview.hpp"

#include <cmath>

#include "ui/commander_panel.hpp"
#include "ui/unit_card.hpp"

namespace velmora {

namespace {

// A plain figure: head and shoulders on a transparent ground.
template <std::size_t N>
void sample_figure(std::array<std::uint32_t, N>& pixels, int side, std::uint32_t colour) {
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Doubled coordinates keep the centre a whole number. At side 20 the head is centred on row
      // 8 with a radius of 5, and the body fills rows from 13 down, columns 3 to 17.
      const int dx = 2 * x - side, head = 2 * y - side * 4 / 5;
      const bool in_head = dx * dx + head * head <= side * side / 4;
      const bool in_body = y > side * 3 / 5 && std::abs(dx) < side * 4 / 5;
      pixels[static_cast<std::size_t>(y * side + x)] = in_head || in_body ? colour : 0u;
    }
  }
}

template <typename Paint>
void draw_picture(SDL_Renderer* renderer, PanelPreview& preview, PanelPreview::Picture& picture,
                  const HdPalette& palette, const SDL_FRect& at, Paint&& paint) {
  // `at` is in the renderer's scaled units: 100 units at a scale of 1.5 need 150 pixels, so the
  // picture is painted at that size and not stretched.
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer, &sx, &sy);
  const int w = static_cast<int>(std::lround(at.w * sx)), h = static_cast<int>(std::lround(at.h * sy));
  if (w < 1 || h < 1) {
    return;
  }
  if (picture.width != w || picture.height != h || picture.palette != palette || picture.pixels.empty()) {
    // Starting from transparent pixels keeps the previous palette's picture from showing through
    // the new one.
    picture.pixels.assign(static_cast<std::size_t>(w) * h, 0u);
    picture.width = w;
    picture.height = h;
    picture.palette = palette;
    paint(CanvasPixels{picture.pixels.data(), w, h});
    ++preview.renders;
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
  if (texture == nullptr) {
    return;
  }
  SDL_UpdateTexture(texture, nullptr, picture.pixels.data(), w * 4);
  // Blending lets what is already drawn show through the picture's transparent pixels.
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_RenderCopyF(renderer, texture, nullptr, &at);
  SDL_DestroyTexture(texture);
}

} // namespace

UnitCardModel sample_unit_card() {
  UnitCardModel card;
  card.valid = true;
  card.kind = 6;
  card.side = 1;
  card.health = 14;
  card.max_health = 20;
  card.stats = {6, 3, 5};
  card.name = "Unit preview";
  sample_figure(card.fallback, kUnitSpriteSide, 0xFFC8A070u);
  return card;
}

CommanderModel sample_commander() {
  CommanderModel commander;
  commander.valid = true;
  commander.spirit_points = 12;
  commander.turn_points = 3;
  commander.turn_mode = TurnMode::Rally;
  commander.name = "Commander";
  sample_figure(commander.fallback, kPortraitSide, 0xFF7090C8u);
  return commander;
}

void draw_panel_preview(SDL_Renderer* renderer, PanelPreview& preview, const FontFace& face,
                        const HdPalette& palette, const SDL_FRect& card_at, const SDL_FRect& commander_at) {
  // Built on the first call and constant from then on, so the models need no part in
  // draw_picture's check for changes.
  static const UnitCardModel card = sample_unit_card();
  static const CommanderModel commander = sample_commander();
  draw_picture(renderer, preview, preview.card, palette, card_at,
               [&](const CanvasPixels& canvas) { render_unit_card(canvas, face, card, true, palette); });
  draw_picture(renderer, preview, preview.commander, palette, commander_at,
               [&](const CanvasPixels& canvas) { render_commander_panel(canvas, face, commander, palette); });
}

} // namespace velmora

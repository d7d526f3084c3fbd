/*
 * Paints a card in a fixed order: clear the canvas, check the model, compute the layout, lay the
 * background, then draw either the unit or the terrain on top. Sizes are written in design units
 * and multiplied by u, so the card scales with its height, while extra width goes to the text. The
 * unit painter uses the full geometry; the terrain painter takes only the scale and margin and
 * looks the same for both alignments. The PanelCanvas overload sizes the canvas, delegates to the
 * pixel version and then marks the change.
 */
#include "ui/unit_card.hpp"

#include <algorithm>
#include <cmath>

#include "game/canvas_icons.hpp"
#include "ui/panel_canvas.hpp"
#include "ui/panel_paint.hpp"

namespace velmora {

UnitCardGeometry unit_card_geometry(int width, int height, bool left_aligned) {
  UnitCardGeometry g;
  g.u = height / 112.0;
  g.t = panel_length(g.u);
  g.portrait = panel_length(80 * g.u);
  g.margin = panel_length(14 * g.u);
  g.portrait_y = panel_length(16 * g.u);
  const int stat_width = panel_length(78 * g.u);
  // From the left: margin, portrait, margin, stats, then text in whatever width remains before the
  // right margin.
  if (left_aligned) {
    g.portrait_x = g.margin;
    g.stat_x = 2 * g.margin + g.portrait;
    g.text_x = g.stat_x + stat_width;
    g.text_w = width - g.margin - g.text_x;
  } else {
    // Built inwards from the right edge, since the portrait fixes the stats and the stats fix
    // where the text must end, 12 units short of them.
    g.portrait_x = width - g.margin - g.portrait;
    g.stat_x = g.portrait_x - stat_width;
    g.text_x = g.margin;
    g.text_w = g.stat_x - panel_length(12 * g.u) - g.margin;
  }
  return g;
}

const char* terrain_movement_text(int movement_cost) {
  return movement_cost < 3 ? "Clear" : movement_cost < 200 ? "Slowed" : "Blocked";
}

std::string ranged_defence_text(int modifier) {
  // to_string supplies the minus sign itself, so only a bonus needs a prefix: 10 gives "+10", -5
  // gives "-5".
  return modifier > 0 ? "+" + std::to_string(modifier) : modifier == 0 ? "None" : std::to_string(modifier);
}

namespace {

void paint_unit(const CanvasPixels& canvas, const FontFace& face, const UnitCardModel& model,
                const UnitCardGeometry& g, const HdPalette& palette, const HdImage* portrait) {
  const double u = g.u;
  paint_portrait(canvas, palette, g.portrait_x, g.portrait_y, g.portrait, g.t,
                 choose_portrait(model.portrait, model.fallback.data(), kUnitSpriteSide, portrait));
  draw_fitted_text(canvas, face, model.name, g.text_x, 36 * u, 23 * u, g.text_w,
                   palette_argb(palette, PaletteRole::NameText));
  const std::string health =
      "Health  " + std::to_string(model.health) + " / " + std::to_string(model.max_health);
  draw_fitted_text(canvas, face, health, g.text_x, 64 * u, 16 * u, g.text_w,
                   palette_argb(palette, PaletteRole::HealthText));
  // A maximum of zero would divide by zero below, so the bar is left out while the health text
  // still appears.
  if (model.max_health > 0) {
    const int bar_y = static_cast<int>(std::lround(78 * u)), bar_h = panel_length(9 * u);
    fill_rect(canvas, g.text_x, bar_y, g.text_w, bar_h, palette_argb(palette, PaletteRole::HealthTrack));
    // Keeps the fill inside its track: 130 of 100 draws a full bar and -5 an empty one, though the
    // text above shows the raw number.
    const int current = std::clamp(model.health, 0, model.max_health);
    // Multiplying before dividing keeps the integer result from dropping to 0. With text_w 200, t
    // 2 and health 25 of 50, it is 196 * 25 / 50 = 98.
    const int fill_w = (g.text_w - 2 * g.t) * current / model.max_health;
    fill_rect(canvas, g.text_x + g.t, bar_y + g.t, fill_w, bar_h - 2 * g.t,
              model.side == 1 ? kPlayerHealthFill : kOtherHealthFill);
  }
  const int value_dx = panel_length(34 * u);
  // The 78 units are the stat column width used in unit_card_geometry; change both together, or
  // the values may run into the text or the portrait.
  const int value_w = panel_length(78 * u) - value_dx - panel_length(4 * u);
  const int icon_size = panel_length(24 * u);
  for (int k = 0; k < 3; ++k) {
    // Rows fall at 36, 64 and 92 units, the first two level with the name and health lines; icon
    // tops sit 20 units higher, at 16, 44 and 72.
    const int y0 = 36 + 28 * k;
    // k selects the icon, its colour role counted from SwordIcon, and the stat, so all three must
    // keep the same order.
    const auto icon_colour = static_cast<PaletteRole>(static_cast<int>(PaletteRole::SwordIcon) + k);
    paint_icon(canvas, static_cast<CanvasIcon>(k), g.stat_x, static_cast<int>(std::lround((y0 - 20) * u)),
               icon_size, palette_argb(palette, icon_colour));
    draw_fitted_text(canvas, face, std::to_string(model.stats[static_cast<std::size_t>(k)]),
                     g.stat_x + value_dx, y0 * u, 20 * u, value_w,
                     palette_argb(palette, PaletteRole::StatText));
  }
}

void paint_terrain(const CanvasPixels& canvas, const FontFace& face, const UnitCardModel& model,
                   const UnitCardGeometry& g, const HdPalette& palette) {
  const double u = g.u;
  const int m = g.margin;
  // Labels are fitted into the space before 180 units and values into the space from there to the
  // right margin, so neither column enters the other.
  const double value_x = 180 * u, value_w = canvas.width - m - value_x;
  const std::uint32_t labels = palette_argb(palette, PaletteRole::HealthText);
  const std::uint32_t values = palette_argb(palette, PaletteRole::StatText);
  draw_fitted_text(canvas, face, model.name, m, 36 * u, 23 * u, canvas.width - 2 * m,
                   palette_argb(palette, PaletteRole::NameText));
  draw_fitted_text(canvas, face, "Movement", m, 65 * u, 16 * u, value_x - m, labels);
  draw_fitted_text(canvas, face, terrain_movement_text(model.movement_cost), value_x, 65 * u, 18 * u, value_w,
                   values);
  draw_fitted_text(canvas, face, "Ranged defense", m, 92 * u, 16 * u, value_x - m, labels);
  draw_fitted_text(canvas, face, ranged_defence_text(model.ranged_defence), value_x, 92 * u, 18 * u, value_w,
                   values);
}

} // namespace

void render_unit_card(const CanvasPixels& canvas, const FontFace& face, const UnitCardModel& model,
                      bool left_aligned, const HdPalette& palette, const HdImage* portrait) {
  // Clearing comes before the validity check so that an invalid model erases the previous card.
  // The cast widens the product before the multiplication.
  std::fill(canvas.pixels, canvas.pixels + static_cast<std::size_t>(canvas.width) * canvas.height, 0u);
  if (!model.valid || canvas.width < 1 || canvas.height < 1) {
    return;
  }
  const UnitCardGeometry g = unit_card_geometry(canvas.width, canvas.height, left_aligned);
  paint_panel_background(canvas, palette, g.t);
  if (model.terrain) {
    paint_terrain(canvas, face, model, g, palette);
  } else {
    paint_unit(canvas, face, model, g, palette, portrait);
  }
}

void render_unit_card(PanelCanvas& canvas, const FontFace& face, const UnitCardModel& model, int width,
                      int height, bool left_aligned, const HdPalette& palette) {
  // Repainting at an unchanged size reuses the canvas as it is.
  if (canvas.width() != width || canvas.height() != height) {
    canvas.resize(width, height);
  }
  // No portrait is passed, so this overload always uses the model's own picture.
  render_unit_card(canvas.pixels(), face, model, left_aligned, palette);
  // Needed for an invalid model too, because the cleared pixels are also a change.
  canvas.mark_changed();
}

} // namespace velmora

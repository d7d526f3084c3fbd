/*
 * Paints the commander panel from its model: background, portrait, then a star row with the spirit
 * points and an hourglass row with the turn points. Positions are in units of 1/156 of the canvas
 * height, so the height alone sets the scale. The PanelCanvas overload fits the canvas to the
 * wanted size and then runs the pixel one.
 */
#include "ui/commander_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/canvas_icons.hpp"
#include "ui/panel_canvas.hpp"
#include "ui/panel_paint.hpp"

namespace velmora {

// Modes 1 to 4 map onto four neighbouring palette entries from FreeMoveOutline on, mode 3 to the
// third, so that order in PaletteRole must be kept. Other modes have no outline. The mask drops
// the top byte.
std::optional<std::uint32_t> turn_outline_colour(const HdPalette& palette, TurnMode mode) {
  const int m = static_cast<int>(mode);
  if (m < 1 || m > 4) {
    return std::nullopt;
  }
  return palette[static_cast<std::size_t>(PaletteRole::FreeMoveOutline) + static_cast<std::size_t>(m - 1)] &
         0xFFFFFFu;
}

void render_commander_panel(const CanvasPixels& canvas, const FontFace& face, const CommanderModel& model,
                            const HdPalette& palette, const HdImage* portrait) {
  // Cleared before the check, so an invalid model leaves an empty panel and not the last picture.
  std::fill(canvas.pixels, canvas.pixels + static_cast<std::size_t>(canvas.width) * canvas.height, 0u);
  if (!model.valid || canvas.width < 1 || canvas.height < 1) {
    return;
  }
  const double w = canvas.height / 156.0;
  const int t = panel_length(w);
  paint_panel_background(canvas, palette, t);
  const int margin = panel_length(12 * w), top = panel_length(14 * w), size = panel_length(128 * w);
  paint_portrait(canvas, palette, margin, top, size, t,
                 choose_portrait(model.portrait, model.fallback.data(), kPortraitSide, portrait));

  const int column = panel_length(154 * w);
  const int number_dx = panel_length(48 * w);
  const double room = canvas.width - panel_length(3 * w) - number_dx - column - margin;
  const int icon_size = panel_length(42 * w);
  // At height 312, w is 2 and the rows lie 128 px apart: icon y 52 and 180, text y 128 and 256.
  for (int r = 0; r < 2; ++r) {
    const bool spirit = r == 0;
    paint_icon(canvas, spirit ? CanvasIcon::Star : CanvasIcon::Hourglass, column,
               static_cast<int>(std::lround((64 * r + 26) * w)), icon_size,
               palette_argb(palette, spirit ? PaletteRole::SpiritIcon : PaletteRole::TurnIcon));
    const std::string number = std::to_string(spirit ? model.spirit_points : model.turn_points);
    const std::optional<std::uint32_t> outline =
        spirit ? std::nullopt : turn_outline_colour(palette, model.turn_mode);
    draw_fitted_text(canvas, face, number, column + number_dx, (64 * r + 64) * w, 48 * w, room,
                     palette_argb(palette, spirit ? PaletteRole::SpiritText : PaletteRole::TurnText),
                     outline.value_or(0), outline ? panel_length(2 * w) : 0);
  }
}

void render_commander_panel(PanelCanvas& canvas, const FontFace& face, const CommanderModel& model, int width,
                            int height, const HdPalette& palette) {
  if (canvas.width() != width || canvas.height() != height) {
    canvas.resize(width, height);
  }
  // pixels() is taken after any resize, as the painter scales from its height.
  render_commander_panel(canvas.pixels(), face, model, palette);
  canvas.mark_changed();
}

} // namespace velmora

#pragma once
// The HD commander panel: the commander's portrait with the spirit points
// and the turn points, the latter outlined in the turn mode's colour,
// painted at any size (designed at 156 pixels high).

#include <cstdint>
#include <optional>

#include "game/canvas_pixels.hpp"
#include "game/font_face.hpp"
#include "game/panel_models.hpp"
#include "game/portrait_bmp.hpp"
#include "ui/hd_palette.hpp"

namespace velmora {

class PanelCanvas;

// The turn points' outline colour (0xRRGGBB) for a turn mode; none for
// TurnMode::None.
std::optional<std::uint32_t> turn_outline_colour(const HdPalette& palette, TurnMode mode);

// Paints the panel over the whole canvas; an invalid model leaves it
// transparent.
// `portrait`: the commander's (or the side's) HD artwork, or null.
void render_commander_panel(const CanvasPixels& canvas, const FontFace& face, const CommanderModel& model,
                            const HdPalette& palette, const HdImage* portrait = nullptr);
void render_commander_panel(PanelCanvas& canvas, const FontFace& face, const CommanderModel& model, int width,
                            int height, const HdPalette& palette);

} // namespace velmora

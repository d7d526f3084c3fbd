#pragma once
// The HD unit card: a unit's portrait, name, health and three stats, or a
// map tile's terrain with its movement and ranged defence, painted at any
// size (designed at 112 pixels high).

#include <string>

#include "game/canvas_pixels.hpp"
#include "game/font_face.hpp"
#include "game/panel_models.hpp"
#include "game/portrait_bmp.hpp"
#include "ui/hd_palette.hpp"

namespace velmora {

class PanelCanvas;

// The health bar's fill by side: the player's, anyone else's.
inline constexpr std::uint32_t kPlayerHealthFill = 0xFF89CFF0u;
inline constexpr std::uint32_t kOtherHealthFill = 0xFFB01020u;

// Where a card's parts go at width x height; the primary card is
// left-aligned (portrait on the left), the secondary right-aligned.
struct UnitCardGeometry {
  double u = 1;       // height / 112
  int t = 1;          // border thickness
  int portrait = 0;   // side
  int margin = 0;     // side margin
  int portrait_x = 0; // the portrait's left edge; its top is portrait_y
  int portrait_y = 0;
  int stat_x = 0;
  int text_x = 0, text_w = 0;
};
UnitCardGeometry unit_card_geometry(int width, int height, bool left_aligned);

// "Clear" below 3, "Slowed" below 200, "Blocked" from there.
const char* terrain_movement_text(int movement_cost);
// "+n" for a bonus, "None" for 0, the negative number otherwise.
std::string ranged_defence_text(int modifier);

// Paints the card over the whole canvas; an invalid model leaves it
// transparent.
// `portrait`: the unit's HD artwork, or null for the model's own picture.
void render_unit_card(const CanvasPixels& canvas, const FontFace& face, const UnitCardModel& model,
                      bool left_aligned, const HdPalette& palette, const HdImage* portrait = nullptr);
// The same into a panel canvas of width x height.
void render_unit_card(PanelCanvas& canvas, const FontFace& face, const UnitCardModel& model, int width,
                      int height, bool left_aligned, const HdPalette& palette);

} // namespace velmora

#pragma once
// The colour editor's live preview: a unit card and a commander panel
// painted from sample models with the palette being edited, at the pixel
// size the menu canvas shows them.

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "game/font_face.hpp"
#include "game/panel_models.hpp"
#include "ui/hd_palette.hpp"

namespace velmora {

UnitCardModel sample_unit_card();
CommanderModel sample_commander();

struct PanelPreview {
  struct Picture {
    std::vector<std::uint32_t> pixels;
    int width = 0, height = 0;
    HdPalette palette{};
  };
  Picture card, commander;
  int renders = 0;
};

// Draws both into their rectangles (the renderer's units); they are painted
// again only when the palette or their pixel size changed.
void draw_panel_preview(SDL_Renderer* renderer, PanelPreview& preview, const FontFace& face,
                        const HdPalette& palette, const SDL_FRect& card_at, const SDL_FRect& commander_at);

} // namespace velmora

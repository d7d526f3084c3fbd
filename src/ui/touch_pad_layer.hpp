#pragma once
// The on-screen pad in the window's TouchPad overlay layer: translucent
// D-pad, A and B circles and L, R, SELECT and START bars with their
// labels, a held element lit. Drawn in drawable pixels, beneath the HD
// panels and the menu, only while touch controls are on and the pad shown.

#include <SDL.h>

#include <cstdint>

#include "game/font_face.hpp"
#include "host/host_window.hpp"
#include "touch/touch_pad.hpp"
#include "ui/labels.hpp"

namespace velmora {

class SdlOverlay;

// Paints `pad` with `held` (KEYINPUT bits) lit; labels when `face` is given.
void paint_touch_pad(SdlOverlay& overlay, SDL_Renderer* renderer, const TouchPadGeometry& pad,
                     std::uint16_t held, const FontFace* face, LabelCache& labels);

class TouchPadLayer {
public:
  // `face` may be null: the pad is drawn without its labels.
  TouchPadLayer(HostWindow& window, const FontFace* face);
  ~TouchPadLayer();
  TouchPadLayer(const TouchPadLayer&) = delete;
  TouchPadLayer& operator=(const TouchPadLayer&) = delete;

private:
  void draw(SDL_Renderer* renderer);

  HostWindow& window_;
  const FontFace* face_;
  LabelCache labels_{64};
};

} // namespace velmora

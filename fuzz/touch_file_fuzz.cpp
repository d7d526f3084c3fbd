// config.ini's [Touch] section as a player may edit it: whatever it says,
// the toggle's fractions stay between 0 and 1, and the pad laid out with
// them stays a finite layout whose hit test answers only pad keys.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "touch/touch_file.hpp"
#include "touch/touch_pad.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velmora::TouchFileSettings s = velmora::parse_touch_file(text);
  for (const auto& f : {s.toggle_x, s.toggle_y}) {
    if (f && !(*f >= 0.0f && *f <= 1.0f)) {
      std::abort();
    }
  }
  velmora::TouchPadPlacement p;
  p.drawable_w = 1280;
  p.drawable_h = 720;
  p.layout_x = 160;
  p.layout_w = 960;
  p.layout_h = 720;
  if (s.toggle_x || s.toggle_y) {
    p.toggle = std::pair{s.toggle_x.value_or(1.0f), s.toggle_y.value_or(1.0f)};
  }
  const velmora::TouchPadGeometry pad = velmora::compute_touch_pad(p);
  const velmora::PadRect& t = pad.toggle;
  if (!std::isfinite(t.x) || !std::isfinite(t.y) || t.x < 0 || t.y < 0 || t.x + t.w > 1280.01f ||
      t.y + t.h > 720.01f) {
    std::abort();
  }
  const float x = static_cast<float>(size % 1280);
  const float y = static_cast<float>((size * 7) % 720);
  if ((velmora::touch_pad_hit(pad, x, y) & ~0x3FFu) != 0) {
    std::abort();
  }
  return 0;
}

#pragma once
// The on-screen GBA pad: where its D-pad, A, B, L, R, SELECT and START sit
// for a drawable size, the picture's place, the safe insets and the pixels
// per millimetre; which key bits a point presses; and the fingers holding
// it, each either a pad finger (its down landed on a button) or one handed
// on to the touch layer.

#include <array>
#include <cstdint>
#include <optional>

namespace velmora {

// KEYINPUT bits.
inline constexpr std::uint16_t kPadA = 0x001, kPadB = 0x002, kPadSelect = 0x004, kPadStart = 0x008,
                               kPadRight = 0x010, kPadLeft = 0x020, kPadUp = 0x040, kPadDown = 0x080,
                               kPadR = 0x100, kPadL = 0x200;

struct PadRect {
  float x = 0, y = 0, w = 0, h = 0;
};

struct TouchPadPlacement {
  float drawable_w = 0, drawable_h = 0;
  float layout_x = 0, layout_y = 0, layout_w = 0, layout_h = 0;
  int inset_left = 0, inset_top = 0, inset_right = 0, inset_bottom = 0;
  float px_per_mm = 96.0f / 25.4f;
  std::optional<std::pair<float, float>> toggle; // saved fractions, 0..1
};

struct TouchPadGeometry {
  float dpad_x = 0, dpad_y = 0, dpad_r = 0;
  float dpad_draw = 0; // drawing size of the arms
  float a_x = 0, a_y = 0, a_r = 0;
  float b_x = 0, b_y = 0, b_r = 0;
  PadRect l, r, select, start, toggle;
  float slop = 0; // the rectangles answer this far outside
};

TouchPadGeometry compute_touch_pad(const TouchPadPlacement& placement);
// The OR of the key bits of every element at (x, y) in drawable pixels.
std::uint16_t touch_pad_hit(const TouchPadGeometry& pad, float x, float y);

// What became of one finger event.
enum class PadFingerResult { Dropped, Pad, Forward };

class TouchPadFingers {
public:
  static constexpr std::size_t kFingers = 10;

  // `pad_live`: the pad is shown and hit-tested.
  PadFingerResult down(std::int64_t finger, float x, float y, bool pad_live, const TouchPadGeometry& pad);
  PadFingerResult motion(std::int64_t finger, float x, float y, const TouchPadGeometry& pad);
  PadFingerResult up(std::int64_t finger);
  // Every finger lets go (the window went to the background).
  void clear() { fingers_ = {}; }
  // The OR of what every pad finger holds.
  std::uint16_t held() const;

private:
  struct Finger {
    std::int64_t id = 0;
    float x = 0, y = 0;
    std::uint16_t mask = 0;
    bool in_use = false, pad = false, forwarded = false;
  };
  Finger* find(std::int64_t id);
  std::array<Finger, kFingers> fingers_{};
};

} // namespace velmora

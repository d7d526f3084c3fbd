#pragma once
// Two-frame display blending: averages each guest frame with the one just
// before it, which hides the flicker games use for transparency.

#include <cstdint>
#include <vector>

namespace velmora {

class FrameBlender {
public:
  // A change of the switch also forgets the previous frame.
  void set_enabled(bool on) {
    if (on != enabled_) {
      valid_ = false;
    }
    enabled_ = on;
  }
  bool enabled() const { return enabled_; }

  // Returns the image to show for `frame` (width x height RGB24) with guest
  // frame number `sequence` (-1: none, no blending). Consecutive frames are
  // averaged; a repeat of the same frame shows the previous result again.
  const std::uint8_t* blend(const std::uint8_t* frame, std::uint32_t width, std::uint32_t height,
                            std::int64_t sequence);

private:
  bool enabled_ = true;
  bool valid_ = false;
  std::uint32_t width_ = 0, height_ = 0;
  std::int64_t previous_sequence_ = -1;
  std::vector<std::uint8_t> previous_;
  std::vector<std::uint8_t> output_;
};

} // namespace velmora

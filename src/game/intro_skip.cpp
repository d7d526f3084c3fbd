#include "game/intro_skip.hpp"

namespace velmora {

bool is_opening_scene(std::uint32_t scene) {
  return scene == 3 || scene == 4 || scene == 13 || scene == 29 || scene == 31;
}

void IntroSkipAssistant::update(std::uint32_t scene, std::uint32_t next_scene, std::uint64_t frame,
                                std::uint64_t epoch) {
  if (seen_ && epoch != epoch_) {
    // A loaded state: whatever comes first after it decides again.
    waiting_ = false;
    done_ = false;
    active_ = false;
  }
  seen_ = true;
  epoch_ = epoch;
  scene_ = scene;
  next_scene_ = next_scene;
  if (is_opening_scene(scene)) {
    waiting_ = false;
  } else if (!waiting_ || (scene >= 1 && scene <= 31)) {
    // While waiting, scene 0 and codes above 31 are not the game yet.
    done_ = true;
  }
  if (done_) {
    active_ = false;
  } else if (active_ && (frame < start_frame_ || frame - start_frame_ >= kTimeLimitFrames)) {
    active_ = false;
  }
}

bool IntroSkipAssistant::accept(std::uint64_t frame) {
  if (done_ || active_ || !(waiting_ || is_opening_scene(scene_))) {
    return false;
  }
  active_ = true;
  start_frame_ = frame;
  return true;
}

std::uint16_t IntroSkipAssistant::keys(std::uint64_t frame) const {
  constexpr std::uint16_t kNothing = 0x3FF, kA = 0x3FE, kStart = 0x3F7;
  if (!is_opening_scene(scene_) || scene_ != next_scene_ || frame < start_frame_ ||
      (frame - start_frame_) % 24 >= 6) {
    return kNothing;
  }
  return scene_ == 13 ? kA : kStart;
}

} // namespace velmora

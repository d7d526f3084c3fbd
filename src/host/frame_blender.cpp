/*
 * Averages consecutive RGB24 frames, using a stored copy of the last input and the last result.
 * The returned pointer is either the input itself or an internal buffer that the next call may
 * overwrite.
 */
#include "host/frame_blender.hpp"

#include <algorithm>
#include <cstring>

namespace velmora {

const std::uint8_t* FrameBlender::blend(const std::uint8_t* frame, std::uint32_t width, std::uint32_t height,
                                        std::int64_t sequence) {
  if (!enabled_ || sequence == -1) {
    valid_ = false;
    return frame;
  }
  const std::size_t size = std::size_t{width} * height * 3;
  if (width != width_ || height != height_) {
    width_ = width;
    height_ = height;
    previous_.assign(size, 0);
    output_.assign(size, 0);
    valid_ = false;
  }
  if (valid_ && sequence == previous_sequence_ && std::memcmp(previous_.data(), frame, size) == 0) {
    return output_.data(); // the same frame again: the same picture
  }
  // After a gap or a reset the frame is shown unmixed.
  if (valid_ && sequence == previous_sequence_ + 1) {
    for (std::size_t i = 0; i < size; ++i) {
      // Adding 1 rounds halves up: 10 and 13 give 12.
      output_[i] = static_cast<std::uint8_t>((previous_[i] + frame[i] + 1) >> 1);
    }
  } else {
    std::copy_n(frame, size, output_.begin());
  }
  std::copy_n(frame, size, previous_.begin());
  previous_sequence_ = sequence;
  valid_ = true;
  return output_.data();
}

} // namespace velmora

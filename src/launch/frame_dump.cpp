/*
 * Saves presented frames as numbered PNG files and returns true once the requested count is
 * reached.
 */
#include "launch/frame_dump.hpp"

#include <cstdio>

#include "launch/image_writers.hpp"

namespace velmora {

bool FrameDumper::after_present(std::uint64_t frame_number, const std::uint8_t* rgb, std::uint32_t width,
                                std::uint32_t height) {
  // Frames before the start are not counted; a count of 0 is complete at once.
  if (frame_number < settings_.start || written_ >= settings_.count) {
    return written_ >= settings_.count;
  }
  char name[64];
  std::snprintf(name, sizeof name, "/f_%06llu.png", static_cast<unsigned long long>(frame_number));
  write_png(settings_.directory + name, rgb, width, height);
  ++written_;
  return written_ >= settings_.count;
}

} // namespace velmora

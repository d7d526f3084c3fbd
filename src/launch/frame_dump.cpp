#include "launch/frame_dump.hpp"

#include <cstdio>

#include "launch/image_writers.hpp"
#include "launch/number_text.hpp"
#include "platform/environment.hpp"

namespace velmora {

std::optional<FrameDumpSettings> read_frame_dump_settings() {
  const auto directory = platform::get_environment("VELMORA_FRAMEDUMP_DIR");
  if (!directory) {
    return std::nullopt;
  }
  FrameDumpSettings settings;
  settings.directory = *directory;
  if (const auto start = platform::get_environment("VELMORA_FRAMEDUMP_START")) {
    settings.start = read_leading_u64(*start);
  }
  if (const auto count = platform::get_environment("VELMORA_FRAMEDUMP_COUNT")) {
    const std::int64_t n = read_leading_decimal(*count);
    settings.count = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  }
  return settings;
}

bool FrameDumper::after_present(std::uint64_t frame_number, const std::uint8_t* rgb, std::uint32_t width,
                                std::uint32_t height) {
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

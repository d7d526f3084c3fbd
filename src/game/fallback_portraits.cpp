/*
 * Serves decoded portraits from a cache, decoding a picture from ROM the first time its resource
 * and size are asked for. Failures are cached as well, so a bad resource is decoded once and then
 * refused cheaply until the cache is emptied.
 */
#include "game/fallback_portraits.hpp"

#include <algorithm>
#include <string>

#include "game/portrait_resource.hpp"

namespace velmora {

bool FallbackPortraits::copy(std::span<const std::uint8_t> rom, std::uint32_t resource, int size,
                             std::span<std::uint32_t> out) {
  const auto key = std::make_pair(resource, size);
  auto found = images_.find(key);
  if (found == images_.end()) {
    if (images_.size() >= kMostFallbackPortraits) {
      images_.clear();
    }
    std::vector<std::uint32_t> argb;
    PortraitPixels pixels;
    std::string error;
    if (decode_portrait_resource(rom, resource, size, pixels, error)) {
      argb.reserve(pixels.rgb.size());
      for (const std::uint32_t rgb : pixels.rgb) {
        argb.push_back(0xFF000000u | rgb);
      }
    }
    found = images_.emplace(key, std::move(argb)).first;
  }
  const std::vector<std::uint32_t>& image = found->second;
  // The size test keeps the copy below inside the caller's buffer.
  if (image.empty() || image.size() != out.size()) {
    return false;
  }
  std::copy(image.begin(), image.end(), out.begin());
  return true;
}

} // namespace velmora

#pragma once
// Portraits decoded from ROM for panels that have no HD image: ARGB,
// opaque, keyed by resource and size. The cache holds at most 70 pictures
// and is emptied when a 71st arrives, so a long session cannot grow it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace velmora {

inline constexpr std::size_t kMostFallbackPortraits = 70;

class FallbackPortraits {
public:
  // Copies the `size` x `size` picture of the resource at ROM address
  // `resource` into `out` (size * size pixels); false, with `out` left
  // alone, when the resource does not decode.
  bool copy(std::span<const std::uint8_t> rom, std::uint32_t resource, int size,
            std::span<std::uint32_t> out);
  std::size_t size() const { return images_.size(); }

private:
  // An empty picture remembers a resource that does not decode.
  std::map<std::pair<std::uint32_t, int>, std::vector<std::uint32_t>> images_;
};

} // namespace velmora

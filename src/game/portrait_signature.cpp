/*
 * Turns ROM portraits into signatures for matching: the resource is located and decoded, its
 * colours are counted, and its pixels are sorted by how often their colour occurs. The batch
 * function repeats this for each character key at both sizes and stops at the first failure.
 */
#include "game/portrait_signature.hpp"

#include <algorithm>
#include <unordered_map>

#include "game/portrait_keys.hpp"
#include "game/portrait_resource.hpp"

namespace velmora {

bool decode_portrait(std::span<const std::uint8_t> rom, int kind, int character, int size,
                     PortraitSignature& out, std::string& error) {
  std::uint32_t resource = 0;
  PortraitPixels pixels;
  if (!portrait_resource_address(rom, kind, character, size, resource, error) ||
      !decode_portrait_resource(rom, resource, size, pixels, error)) {
    return false;
  }
  const std::optional<int> key = portrait_key_of(kind, character);
  out.key = key.value_or(0);
  out.size = size;
  out.rgb = std::move(pixels.rgb);
  std::unordered_map<std::uint32_t, int> counts;
  for (const std::uint32_t c : out.rgb) {
    ++counts[c];
  }
  out.order.resize(out.rgb.size());
  for (std::size_t i = 0; i < out.rgb.size(); ++i) {
    out.order[i] = {static_cast<std::uint16_t>(i), out.rgb[i]};
  }
  // Equal counts fall back to the index, so the order is total and repeatable. If red occurs 3
  // times and black 900 times, the three red pixels come first, in reading order.
  std::sort(out.order.begin(), out.order.end(), [&](const SignaturePixel& a, const SignaturePixel& b) {
    const int ca = counts[a.rgb], cb = counts[b.rgb];
    return ca != cb ? ca < cb : a.index < b.index;
  });
  return true;
}

bool decode_all_portraits(std::span<const std::uint8_t> rom, std::vector<PortraitSignature>& out,
                          std::string& error) {
  out.clear();
  out.reserve(2 * kCharacterPortraitKeys);
  for (int key = 0; key < kCharacterPortraitKeys; ++key) {
    const PortraitKeyRow& row = portrait_key_row(key);
    for (const int size : {40, 32}) {
      PortraitSignature signature;
      if (!decode_portrait(rom, row.kind, row.character, size, signature, error)) {
        // The signatures decoded before the failure stay in out.
        return false;
      }
      out.push_back(std::move(signature));
    }
  }
  return true;
}

} // namespace velmora

#pragma once
// Labels: text rasterized once per (size, text) into an image kept in a
// cache, then drawn tinted with the label's colour. Menu labels are keyed
// by the device pixel size and the lower-cased text (the font's lower-case
// glyphs serve as the menu's capitals); a cache about to pass its limit is
// emptied whole.

#include <SDL.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/font_face.hpp"

namespace velmora {

struct LabelImage {
  std::vector<std::uint32_t> pixels; // ARGB words, white text
  int width = 0, height = 0;
  double advance = 0, baseline = 0, padding = 0;
};

// 64-bit FNV-1a of the key's bytes.
struct Fnv1aHash {
  std::size_t operator()(const std::string& key) const;
};

class LabelCache {
public:
  explicit LabelCache(std::size_t limit) : limit_(limit) {}
  // The menu label of `text` at `device_size` pixels.
  const LabelImage& menu_label(const FontFace& face, std::string_view text, double device_size);
  // A small floating label (damage numbers) at `scale`.
  const LabelImage& small_label(const FontFace& face, std::string_view text, double scale);
  std::size_t size() const { return images_.size(); }

private:
  const LabelImage* find(const std::string& key) const;
  const LabelImage& insert(std::string key, LabelImage image);

  std::size_t limit_;
  std::unordered_map<std::string, LabelImage, Fnv1aHash> images_;
};

// A-Z to a-z; nothing else changes.
std::string lower_ascii(std::string_view text);

enum class LabelAlign { Left = 0, Centre = 1, Right = 2 };

// Draws `text` at `size` logical units into `rect` (vertically centred on
// its middle), tinted with `colour` (0xAABBGGRR), clipped to the rectangle
// and to any clip already set.
void draw_label(SDL_Renderer* renderer, LabelCache& cache, const FontFace& face, const SDL_FRect& rect,
                std::string_view text, double size, LabelAlign align, std::uint32_t colour);

// A small label with its top-left corner at (x, y); with `pixel_snap` at
// whole device pixels and nearest scaling.
void draw_small_label(SDL_Renderer* renderer, LabelCache& cache, const FontFace& face, float x, float y,
                      std::string_view text, double scale, std::uint32_t colour, bool pixel_snap);

} // namespace velmora

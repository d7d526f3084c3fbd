/*
 * Turns text into cached white pixel images and draws them in a given colour. menu_label and
 * small_label look an image up by size and text and rasterize it on a miss; draw_label and
 * draw_small_label wrap it in a temporary texture, tint it, copy it and destroy it. One image
 * therefore serves every colour, and the cache holds no SDL textures. Images come back by
 * reference into the cache, so they must be used before a later insert can empty it.
 */
#include "ui/labels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/text_draw.hpp"
#include "ui/overlay_colour.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

LabelImage rasterize(const FontFace& face, std::string_view text, int width, int height, double size,
                     double x, double baseline) {
  LabelImage image;
  // At least 1 x 1, so that empty text still gives an image a texture can be made from.
  image.width = std::max(width, 1);
  image.height = std::max(height, 1);
  image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 0u);
  draw_text({image.pixels.data(), image.width, image.height}, face, text, x, baseline, {size, kWhite, 0, 0});
  return image;
}

std::string size_key(double size, std::string_view text) {
  char prefix[64];
  // Six decimals are kept, so 12.5 and "abc" give "12.500000:abc".
  std::snprintf(prefix, sizeof prefix, "%f:", size);
  return std::string(prefix) + std::string(text);
}

// A texture of the image, tinted; nothing when it cannot be made.
SDL_Texture* tinted_texture(SDL_Renderer* renderer, const LabelImage& image, std::uint32_t colour,
                            bool linear) {
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                           image.width, image.height);
  if (texture == nullptr) {
    return nullptr;
  }
  SDL_UpdateTexture(texture, nullptr, image.pixels.data(), image.width * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  // The image is white, so modulation yields the wanted colour. The caller owns the texture and
  // destroys it.
  const SDL_Color c = unpack_overlay_colour(colour);
  SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
  SDL_SetTextureAlphaMod(texture, c.a);
  SDL_SetTextureScaleMode(texture, linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return texture;
}

} // namespace

std::size_t Fnv1aHash::operator()(const std::string& key) const {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : key) {
    // FNV-1a over the bytes. The cast keeps a negative char from being sign-extended into the high
    // bits.
    h = (h ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
  }
  return static_cast<std::size_t>(h);
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only A to Z change, whatever the locale, so the bytes of UTF-8 sequences pass through
    // intact.
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

const LabelImage* LabelCache::find(const std::string& key) const {
  const auto it = images_.find(key);
  return it == images_.end() ? nullptr : &it->second;
}

const LabelImage& LabelCache::insert(std::string key, LabelImage image) {
  // A full cache is emptied whole rather than entry by entry, which ends every reference handed
  // out before.
  if (images_.size() >= limit_) {
    images_.clear();
  }
  return images_.emplace(std::move(key), std::move(image)).first->second;
}

const LabelImage& LabelCache::menu_label(const FontFace& face, std::string_view text, double device_size) {
  // Lowered before the key is made, so texts differing only in ASCII case share one image.
  const std::string lower = lower_ascii(text);
  std::string key = size_key(device_size, lower);
  if (const LabelImage* hit = find(key)) {
    return *hit;
  }
  // Room on all sides for glyph parts that reach past the advance. Size 10 gives a padding of 4
  // and a baseline at 11.5.
  const double p = std::ceil(device_size * 0.15) + 2;
  const double advance = measure_text(face, lower, device_size);
  const double baseline = device_size * 0.75 + p;
  LabelImage image =
      rasterize(face, lower, static_cast<int>(std::ceil(2 * p + advance)),
                static_cast<int>(std::ceil(device_size * 1.1 + 2 * p)), device_size, p, baseline);
  image.advance = advance;
  image.baseline = baseline;
  image.padding = p;
  return insert(std::move(key), std::move(image));
}

const LabelImage& LabelCache::small_label(const FontFace& face, std::string_view text, double scale) {
  std::string key = size_key(scale, text);
  if (const LabelImage* hit = find(key)) {
    return *hit;
  }
  // Each byte of text gets a cell 6 units wide: "-12" at scale 6 may take 108 pixels.
  const int cell = static_cast<int>(std::ceil(static_cast<double>(text.size()) * 6 * scale));
  double size = scale * 10.8;
  double measured = measure_text(face, text, size);
  // Text too wide for its cells is shrunk to leave one pixel free on each side. The test for a
  // positive width keeps empty text from dividing by zero.
  if (measured > cell - 2 && measured > 0) {
    size *= (cell - 2) / measured;
    measured = measure_text(face, text, size);
  }
  const int width = std::min(static_cast<int>(std::ceil(measured)) + 2, cell);
  const int height = static_cast<int>(std::ceil(scale * 8)) + 2;
  LabelImage image = rasterize(face, text, width, height, size, 1, scale * 7);
  image.advance = measured;
  image.baseline = scale * 7;
  image.padding = 1;
  return insert(std::move(key), std::move(image));
}

void draw_label(SDL_Renderer* renderer, LabelCache& cache, const FontFace& face, const SDL_FRect& rect,
                std::string_view text, double size, LabelAlign align, std::uint32_t colour) {
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer, &sx, &sy);
  // Rasterized at device resolution and then divided by f, so text stays sharp on a scaled
  // renderer: at scale 2, size 10 is painted at 20 and drawn at half size.
  const double f = std::max(1.0, static_cast<double>(std::max(sx, sy)));
  const LabelImage& image = cache.menu_label(face, text, f * size);
  const double advance = image.advance / f;
  const double offset = align == LabelAlign::Left     ? 0
                        : align == LabelAlign::Centre ? (rect.w - advance) / 2
                                                      : rect.w - advance;
  // The baseline sits size * 0.2 below the rectangle's middle, and the padding is taken off so
  // that the text, not the image edge, meets the alignment.
  const SDL_FRect at{static_cast<float>(rect.x + offset - image.padding / f),
                     static_cast<float>(rect.y + rect.h / 2 + size * 0.2 - image.baseline / f),
                     static_cast<float>(image.width / f), static_cast<float>(image.height / f)};
  // Clipped to the rectangle and to any clip already set.
  SDL_Rect clip{static_cast<int>(std::floor(rect.x)), static_cast<int>(std::floor(rect.y)),
                static_cast<int>(std::ceil(rect.w)), static_cast<int>(std::ceil(rect.h))};
  const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
  SDL_Rect previous{};
  if (clipped) {
    SDL_RenderGetClipRect(renderer, &previous);
    // Nothing would be visible, and returning here leaves the renderer's clip as it was.
    if (SDL_IntersectRect(&clip, &previous, &clip) == SDL_FALSE) {
      return;
    }
  }
  SDL_Texture* texture = tinted_texture(renderer, image, colour, true);
  if (texture == nullptr) {
    return;
  }
  SDL_RenderSetClipRect(renderer, &clip);
  SDL_RenderCopyF(renderer, texture, nullptr, &at);
  // A null rectangle turns clipping off again if it was off before.
  SDL_RenderSetClipRect(renderer, clipped ? &previous : nullptr);
  SDL_DestroyTexture(texture);
}

void draw_small_label(SDL_Renderer* renderer, LabelCache& cache, const FontFace& face, float x, float y,
                      std::string_view text, double scale, std::uint32_t colour, bool pixel_snap) {
  const LabelImage& image = cache.small_label(face, text, scale);
  SDL_Texture* texture = tinted_texture(renderer, image, colour, !pixel_snap);
  if (texture == nullptr) {
    return;
  }
  float sx = 1, sy = 1;
  SDL_RenderGetScale(renderer, &sx, &sy);
  if (pixel_snap) { // whole device pixels
    // The position is rounded in device pixels and converted back: 10.3 at scale 2 becomes 21 / 2
    // = 10.5. The check avoids dividing by a zero scale.
    x = sx > 0 ? std::round(x * sx) / sx : x;
    y = sy > 0 ? std::round(y * sy) / sy : y;
  }
  const SDL_FRect at{x, y, static_cast<float>(image.width), static_cast<float>(image.height)};
  SDL_RenderCopyF(renderer, texture, nullptr, &at);
  SDL_DestroyTexture(texture);
}

} // namespace velmora

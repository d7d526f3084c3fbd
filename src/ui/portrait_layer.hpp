#pragma once
// HD portraits over the game's own: each present the frame about to be
// shown is searched for the game's portraits, and the player's artwork for
// each one found is drawn over it, scaled to the same rectangle and tinted
// as the game tinted its portrait. Textures are kept for the portraits
// shown last (as many as one present can show).

#include <SDL.h>

#include <cstdint>
#include <list>
#include <utility>
#include <vector>

#include "game/hd_portraits.hpp"
#include "game/portrait_observer.hpp"
#include "host/host_window.hpp"
#include "host/present_layout.hpp"
#include "ui/settings_file.hpp"

namespace velmora {

inline constexpr std::size_t kPortraitTextures = 16;

class PortraitTextures {
public:
  PortraitTextures() = default;
  PortraitTextures(const PortraitTextures&) = delete;
  PortraitTextures& operator=(const PortraitTextures&) = delete;
  ~PortraitTextures() { release(); }
  // The key's texture, made from `image` when it is not kept; null when it
  // cannot be made.
  SDL_Texture* texture(SDL_Renderer* renderer, int key, const HdImage& image);
  void release();
  int created() const { return created_; }

private:
  std::list<std::pair<int, SDL_Texture*>> kept_; // most recent first
  int created_ = 0;
};

// Where a detection's artwork goes: in frame pixels under a logical size,
// otherwise scaled from the frame into the layout.
SDL_Rect portrait_rect(const PortraitDetection& d, int frame_width, int frame_height,
                       const PresentLayout& layout, bool logical);

// Draws the artwork of each detection (skipping keys without any); how
// many were drawn.
int draw_portraits(SDL_Renderer* renderer, PortraitTextures& textures, HdPortraitLibrary& library,
                   const std::vector<PortraitDetection>& detections, int frame_width, int frame_height,
                   const PresentLayout& layout);

class PortraitLayer {
public:
  PortraitLayer(HostWindow& window, const SettingsRecord& settings, const PortraitIndex& index,
                HdPortraitLibrary& library);
  ~PortraitLayer();
  PortraitLayer(const PortraitLayer&) = delete;
  PortraitLayer& operator=(const PortraitLayer&) = delete;

  bool on() const { return settings_.hd_portraits && !library_.original(); }
  // The frame the window is about to show (RGB24); the window calls it
  // with each image it takes.
  void observe(const std::uint8_t* frame, int width, int height);
  const std::vector<PortraitDetection>& detections() const { return observer_.detections(); }
  const PortraitTextures& textures() const { return textures_; }
  // End of run: "tessaly_hd_portraits presents=N most_found=M files_read=K"
  // (presents that drew artwork, the most portraits one frame showed).
  void report() const;

private:
  HostWindow& window_;
  const SettingsRecord& settings_;
  HdPortraitLibrary& library_;
  PortraitObserver observer_;
  PortraitTextures textures_;
  int frame_width_ = 0, frame_height_ = 0;
  int drawn_presents_ = 0;
  std::size_t most_found_ = 0;
};

} // namespace velmora

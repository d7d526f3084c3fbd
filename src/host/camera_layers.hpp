#pragma once
// The camera presenter's side of the window: the textures of the last three
// base images and of the HUD, filled once per new guest frame, and the draws
// of each present while the camera glides between guest frames.

#include <SDL.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/camera_presenter.hpp"
#include "host/diagnostic_trace.hpp"
#include "host/present_trace.hpp"

namespace velmora {

// The walking unit lifted out of the frame: the base without it (320 x 180
// RGB24), and over its box (canvas pixels, at most 240 x 160) its own
// pixels and those of whatever covers it (ARGB, clear elsewhere).
struct CameraUnit {
  std::uint32_t identity = 0;
  int world_x = 0, world_y = 0;
  int box_x = 0, box_y = 0, box_width = 0, box_height = 0;
  const std::uint8_t* behind = nullptr;
  const std::uint32_t* pixels = nullptr;
  const std::uint32_t* above = nullptr;
};

// One guest frame of the expanded view as the frame loop hands it over.
// The images are 320 x 180; `base` (RGB24) and `hud_mask` (one byte per
// pixel, nonzero = HUD) are present only when the frame has layers.
struct CameraSubmission {
  std::uint64_t frame = 0;
  std::uint64_t source = 0;
  int origin_x = 0, origin_y = 0; // the canvas's world position
  std::uint32_t blocked = 0;      // why the frame has no layers; 0 when it has
  const std::uint8_t* composed = nullptr;
  const std::uint8_t* base = nullptr;
  const std::uint8_t* hud_mask = nullptr;
  const CameraUnit* unit = nullptr; // with layers only
};

class CameraLayers {
public:
  CameraLayers() = default;
  CameraLayers(const CameraLayers&) = delete;
  CameraLayers& operator=(const CameraLayers&) = delete;
  ~CameraLayers() { release(); }

  // A new guest frame at `now_ns`: uploads its layers and moves the tween.
  // A texture that cannot be made or filled stops the glide until the
  // next frame that uploads cleanly.
  void prepare(SDL_Renderer* renderer, const CameraSubmission& frame, std::int64_t now_ns);
  // Draws the present at `now_ns` into `dst` when the camera lags its
  // target; false leaves the drawing to the window (no layers, no lag, or
  // a copy that failed).
  bool draw(SDL_Renderer* renderer, const SDL_Rect& dst, std::int64_t now_ns);
  // The same frame as the last one handed over (a pause repeats it).
  bool repeats(const CameraSubmission& frame) const;
  // Whether a present at `now_ns` would show the camera or the unit away
  // from its target, or the last present did.
  bool moving(std::int64_t now_ns) const;
  // Linear or nearest scaling of the layer textures, as the window's.
  void set_linear(bool on);
  // Continuous scrolling while the pointer pans the camera.
  void set_continuous_scroll(bool on, std::int64_t now_ns) { presenter_.set_continuous_scroll(on, now_ns); }
  // Forgets the history, e.g. when the presentation rate changes.
  void reset();
  void release();

  // The trace columns of the last draw.
  const PresentTraceCamera& trace() const { return trace_; }
  const CameraPresenter& presenter() const { return presenter_; }
  std::uint64_t upload_errors() const { return upload_errors_; }
  // The camera columns of the presentation diagnostic for a present at
  // `now_ns` into a `width` x `height` layout.
  void fill(DiagnosticRow& row, std::int64_t now_ns, int width, int height) const;

private:
  SDL_Texture* base_texture(int history) const;
  bool ensure_textures(SDL_Renderer* renderer);
  bool upload(const CameraSubmission& frame);
  bool upload_unit(const CameraUnit& unit);
  SDL_Texture* texture_for(const DrawOp& op) const;

  struct Numbers {
    std::uint64_t frame, source;
    int origin_x, origin_y;
    std::uint32_t blocked;
    bool operator==(const Numbers&) const = default;
  };

  CameraPresenter presenter_;
  std::optional<Numbers> last_;
  // Ring of base images; `newest_` indexes the current one.
  std::array<SDL_Texture*, 3> base_{};
  int newest_ = 0;
  SDL_Texture* hud_ = nullptr;
  // The unit's pixels and what covers them, in the top-left corner of
  // textures as large as the guest picture.
  SDL_Texture* unit_ = nullptr;
  SDL_Texture* unit_above_ = nullptr;
  SDL_Rect unit_box_{};
  std::vector<std::uint32_t> hud_pixels_;
  bool usable_ = false;
  bool linear_ = false;
  std::vector<std::uint32_t> unit_scratch_;
  std::uint64_t upload_errors_ = 0;
  std::uint64_t draw_errors_ = 0;
  std::uint64_t camera_frame_ = 0;
  std::int64_t prepare_entry_ns_ = 0, prepare_exit_ns_ = 0;
  PresentTraceCamera trace_;
};

} // namespace velmora

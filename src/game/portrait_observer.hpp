#pragma once
// Finding the game's portraits in the picture about to be shown. The frame
// is compared with the previous one in 8x8 cells; only cells near a change
// are searched again, the others keep what was found in them. A search
// looks up the 3x3 block at each dark pixel, places the portrait each hit
// names and compares the whole portrait, rarest colours first.

#include <cstdint>
#include <vector>

#include "game/portrait_index.hpp"

namespace velmora {

inline constexpr int kMostPortraitDetections = 12;

struct PortraitDetection {
  int key = 0;
  int x = 0, y = 0;                       // the portrait's top-left corner in frame pixels
  int size = 0;                           // 40 or 32
  std::uint8_t r = 255, g = 255, b = 255; // the tint it was drawn with
  bool operator==(const PortraitDetection&) const = default;
};

class PortraitObserver {
public:
  explicit PortraitObserver(const PortraitIndex& index) : index_(index) {}

  // `rgb`: RGB24, `width` x `height` (32..320 x 32..180; any other size
  // finds nothing). Off (`on` false) finds nothing and forgets the frame.
  const std::vector<PortraitDetection>& observe(const std::uint8_t* rgb, int width, int height, bool on);
  const std::vector<PortraitDetection>& detections() const { return detections_; }
  // How many 8x8 cells the last observe searched (all of them on a full scan).
  int cells_searched() const { return cells_searched_; }

private:
  void reset();
  void search_cell(int cx, int cy, std::vector<PortraitDetection>& out);
  bool verify(const PortraitSignature& sig, int x, int y, int level) const;
  void consider(std::uint16_t signature, int px, int py, int level, std::vector<PortraitDetection>& out);
  bool known(int key, int x, int y, int size) const;

  const PortraitIndex& index_;
  int width_ = 0, height_ = 0, cells_x_ = 0, cells_y_ = 0;
  std::vector<std::uint32_t> frame_, previous_;       // 0xRRGGBB
  std::vector<std::vector<PortraitDetection>> cells_; // found from anchors in each cell
  std::vector<int> changed_sum_;                      // summed changed cells, (cells_x_ + 1) wide
  std::vector<std::uint8_t> rescan_;
  std::vector<PortraitDetection> known_; // cached elsewhere or found in this search
  std::vector<PortraitDetection> detections_;
  int cells_searched_ = 0;
};

} // namespace velmora

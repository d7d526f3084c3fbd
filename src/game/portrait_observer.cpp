/*
 * Finds portraits in successive RGB frames and reports their position, size, key and tint. observe
 * compares the new frame with the previous one in 8x8 cells, searches again only near changes and
 * keeps the earlier finds of the other cells. search_cell takes dark pixels as anchors and asks
 * the index for candidates, first by exact colours and then by shape; consider filters them and
 * verify compares pixels. The cell lists and the previous frame persist between calls and must
 * match in size, so reset clears them together.
 */
#include "game/portrait_observer.hpp"

#include <algorithm>
#include <tuple>

namespace velmora {

namespace {

constexpr int kCell = 8;
// A portrait found from an anchor in one cell reaches at most 36 pixels
// from it either way: five cells.
constexpr int kReachCells = 5;

// Scales a level of 1..16 to a byte with rounding: 1 gives 16, 8 gives 128 and 16 gives 255.
std::uint8_t tint_byte(int level) { return static_cast<std::uint8_t>((level * 255 + 8) / 16); }

} // namespace

// Emptying previous_ makes the next accepted frame count as resized, which forces a full search.
void PortraitObserver::reset() {
  width_ = height_ = cells_x_ = cells_y_ = 0;
  previous_.clear();
  cells_.clear();
  detections_.clear();
}

// The returned reference is to a member that the next call or a reset overwrites. The frame must
// hold width * height packed three-byte pixels.
const std::vector<PortraitDetection>& PortraitObserver::observe(const std::uint8_t* rgb, int width,
                                                                int height, bool on) {
  cells_searched_ = 0;
  // The empty-index test also protects the corner bitmap, which has no words in a
  // default-constructed index.
  if (!on || rgb == nullptr || index_.empty() || width < 32 || width > 320 || height < 32 || height > 180) {
    reset();
    return detections_;
  }
  const bool resized = width != width_ || height != height_ || previous_.empty();
  width_ = width;
  height_ = height;
  // Rounds up, so a height of 180 gives 23 rows of cells, the last one 4 pixels high.
  cells_x_ = (width + kCell - 1) / kCell;
  cells_y_ = (height + kCell - 1) / kCell;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  frame_.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    frame_[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
  }
  const std::size_t cell_count = static_cast<std::size_t>(cells_x_) * static_cast<std::size_t>(cells_y_);
  // Every cell starts marked, and the marks stay that way for a full search; only a partial one
  // replaces them.
  rescan_.assign(cell_count, 1);
  bool full = resized;
  if (!resized) {
    // Changed cells, summed so any rectangle of cells counts its changes at once.
    const int stride = cells_x_ + 1;
    changed_sum_.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(cells_y_ + 1), 0);
    int changed = 0;
    for (int cy = 0; cy < cells_y_; ++cy) {
      for (int cx = 0; cx < cells_x_; ++cx) {
        bool differs = false;
        const int x0 = cx * kCell, x1 = std::min(x0 + kCell, width);
        for (int y = cy * kCell; y < std::min(cy * kCell + kCell, height) && !differs; ++y) {
          const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
          differs = !std::equal(
              frame_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x0)),
              frame_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x1)),
              previous_.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(x0)));
        }
        changed += differs ? 1 : 0;
        // Entry (x, y) counts the changed cells left of x and above y. Row 0 and column 0 stay
        // zero, so the sums need no edge cases.
        changed_sum_[static_cast<std::size_t>((cy + 1) * stride + cx + 1)] =
            (differs ? 1 : 0) + changed_sum_[static_cast<std::size_t>(cy * stride + cx + 1)] +
            changed_sum_[static_cast<std::size_t>((cy + 1) * stride + cx)] -
            changed_sum_[static_cast<std::size_t>(cy * stride + cx)];
      }
    }
    // Above half the cells changed, everything is searched: with 240 x 160 pixels that is more
    // than 300 of 600 cells.
    full = 2 * changed > static_cast<int>(cell_count);
    if (!full) {
      const auto sum = [&](int x, int y) { return changed_sum_[static_cast<std::size_t>(y * stride + x)]; };
      for (int cy = 0; cy < cells_y_; ++cy) {
        for (int cx = 0; cx < cells_x_; ++cx) {
          const int x0 = std::max(cx - kReachCells, 0), x1 = std::min(cx + kReachCells + 1, cells_x_);
          const int y0 = std::max(cy - kReachCells, 0), y1 = std::min(cy + kReachCells + 1, cells_y_);
          // Counts the changes in the square of up to 11 x 11 cells around this one by four corner
          // sums. A change that far away can still lie inside a portrait anchored here, so the
          // cell's old finds cannot be kept.
          rescan_[static_cast<std::size_t>(cy * cells_x_ + cx)] =
              sum(x1, y1) - sum(x0, y1) - sum(x1, y0) + sum(x0, y0) > 0 ? 1 : 0;
        }
      }
    }
  }
  // Also gives cells_ its new length after a resize; a partial search relies on the length left by
  // the last frame.
  if (full) {
    cells_.assign(cell_count, {});
  }
  // The kept finds are gathered before any cell is searched, so a searched cell does not report a
  // portrait that a kept cell already holds.
  known_.clear();
  for (std::size_t c = 0; c < cell_count; ++c) {
    if (rescan_[c] == 0) {
      known_.insert(known_.end(), cells_[c].begin(), cells_[c].end());
    }
  }
  for (int cy = 0; cy < cells_y_; ++cy) {
    for (int cx = 0; cx < cells_x_; ++cx) {
      const std::size_t c = static_cast<std::size_t>(cy * cells_x_ + cx);
      if (rescan_[c] != 0) {
        cells_[c].clear();
        search_cell(cx, cy, cells_[c]);
        ++cells_searched_;
      }
    }
  }
  detections_.clear();
  for (const auto& cell : cells_) {
    detections_.insert(detections_.end(), cell.begin(), cell.end());
  }
  const auto place = [](const PortraitDetection& d) { return std::make_tuple(d.y, d.x, d.size, d.key); };
  // The order is top to bottom, then left to right, and it brings exact repeats together for
  // std::unique.
  std::sort(detections_.begin(), detections_.end(),
            [&](const PortraitDetection& a, const PortraitDetection& b) { return place(a) < place(b); });
  detections_.erase(std::unique(detections_.begin(), detections_.end(),
                                [](const PortraitDetection& a, const PortraitDetection& b) {
                                  return a.key == b.key && a.x == b.x && a.y == b.y;
                                }),
                    detections_.end());
  // After the sort, the cut drops the finds lowest in the picture; the cell lists themselves are
  // not shortened.
  if (detections_.size() > static_cast<std::size_t>(kMostPortraitDetections)) {
    detections_.resize(kMostPortraitDetections);
  }
  // Makes this frame the one to compare with next time and reuses the old buffer. Searching has to
  // be finished by now, since frame_ no longer holds the current picture.
  previous_.swap(frame_);
  return detections_;
}

bool PortraitObserver::known(int key, int x, int y, int size) const {
  return std::any_of(known_.begin(), known_.end(), [&](const PortraitDetection& d) {
    return d.key == key && d.x == x && d.y == y && d.size == size;
  });
}

// Needs a position whose whole square lies in the frame, as consider ensures; there is no bounds
// check here. With a side of 32, index 70 is row 2, column 6. One listed pixel that differs from
// its tinted colour rejects the candidate.
bool PortraitObserver::verify(const PortraitSignature& sig, int x, int y, int level) const {
  const std::uint32_t* base = frame_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                              static_cast<std::size_t>(x);
  for (const SignaturePixel& p : sig.order) {
    const int row = p.index / sig.size, column = p.index % sig.size;
    if (base[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
             static_cast<std::size_t>(column)] != tint_rgb(p.rgb, level)) {
      return false;
    }
  }
  return true;
}

void PortraitObserver::consider(std::uint16_t signature, int px, int py, int level,
                                std::vector<PortraitDetection>& out) {
  const PortraitSignature& sig = index_.signatures()[signature];
  // An anchor near the edge can put the corner outside: x = 3 with a block offset of 10 gives -7.
  if (px < 0 || py < 0 || px + sig.size > width_ || py + sig.size > height_ ||
      out.size() >= static_cast<std::size_t>(kMostPortraitDetections)) {
    return;
  }
  // Within a cell the key is ignored, so the first signature verified at a place and size wins.
  // The pixel comparison comes last because it costs the most.
  const bool duplicate = std::any_of(out.begin(), out.end(), [&](const PortraitDetection& d) {
    return d.x == px && d.y == py && d.size == sig.size;
  });
  if (duplicate || known(sig.key, px, py, sig.size) || !verify(sig, px, py, level)) {
    return;
  }
  const std::uint8_t t = tint_byte(level);
  const PortraitDetection found{sig.key, px, py, sig.size, t, t, t};
  // The cell's list carries the find over to later frames, while known_ stops cells searched later
  // in this frame from verifying it again.
  out.push_back(found);
  known_.push_back(found);
}

void PortraitObserver::search_cell(int cx, int cy, std::vector<PortraitDetection>& out) {
  // Stops two pixels short of the right and bottom edges so the 3x3 block fits: at width 240 the
  // last anchor is x = 237.
  const int x1 = std::min(cx * kCell + kCell, width_ - 2), y1 = std::min(cy * kCell + kCell, height_ - 2);
  for (int y = cy * kCell; y < y1; ++y) {
    const std::uint32_t* row = frame_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    for (int x = cx * kCell; x < x1; ++x) {
      // The dark test must come first, because the corner bitmap has slots only for channels up to
      // 41.
      if (!dark_rgb(row[x]) || !index_.corner(row[x])) {
        continue;
      }
      Block block;
      for (int i = 0; i < 9; ++i) {
        block[static_cast<std::size_t>(i)] = row[static_cast<std::size_t>((i / 3) * width_ + x + i % 3)];
      }
      // No block of one colour is indexed (a flat or black screen).
      if (std::all_of(block.begin() + 1, block.end(), [&](std::uint32_t c) { return c == block[0]; })) {
        continue;
      }
      const auto hits = index_.lookup(block_hash(block));
      for (const IndexEntry& e : hits) {
        consider(e.signature, x - e.ox, y - e.oy, e.level, out);
      }
      // Any exact hit ends the work on this pixel, even if none of its candidates was accepted.
      if (!hits.empty()) {
        continue;
      }
      // Blocks whose colours are not those of any level: found by shape,
      // then checked at the levels whose corner colour matches.
      const auto pattern = block_pattern(block);
      if (!pattern) {
        continue;
      }
      // Entries come grouped by their corner's colour: the levels are
      // worked out once a group.
      const auto entries = index_.lookup_pattern(*pattern);
      for (std::size_t i = 0; i < entries.size();) {
        const std::uint32_t corner = entries[i].corner;
        std::size_t end = i;
        while (end < entries.size() && entries[end].corner == corner) {
          ++end;
        }
        // Several levels can give the same corner: channel 41 becomes 33 at levels 15, 14 and 13.
        // The highest is tried first, and once it verifies, the duplicate check in consider turns
        // away the lower ones.
        for (int level = kTintLevels; level >= 1; --level) {
          if (tint_rgb(corner, level) != block[0]) {
            continue;
          }
          for (std::size_t k = i; k < end; ++k) {
            consider(entries[k].signature, x - entries[k].ox, y - entries[k].oy, level, out);
          }
        }
        // Moves on to the next corner colour; the loop header has no step of its own.
        i = end;
      }
    }
  }
}

} // namespace velmora

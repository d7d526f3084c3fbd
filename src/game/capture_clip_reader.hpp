#pragma once
// Reads a video capture clip back: replays its records in order and hands
// the rebuilt regions to a visitor at every scanline and frame end. A clip
// is outside input: every record is checked before it is applied.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/capture_clip_format.hpp"

namespace velmora {

// The regions as the records have rebuilt them so far (empty until their
// first record).
struct ClipRegions {
  std::vector<std::uint8_t> iwram, ewram, vram, oam, palette, io, image, canvas;
};

struct ClipFrameStart {
  std::uint64_t frame_number = 0, reset_count = 0, host_ns = 0;
};

struct ClipVisitor {
  virtual ~ClipVisitor() = default;
  // At a frame's first record, before its memories are rebuilt.
  virtual void on_frame_start(const ClipFrameStart&, const ClipRegions&) {}
  // After the records of scanline `line` (its renderer record last); at
  // line 0 the frame's IWRAM and EWRAM are rebuilt too.
  virtual void on_line(std::uint32_t, const std::array<std::uint32_t, clip::kRendererWords>&,
                       const ClipRegions&) {}
  virtual void on_frame_end(const std::array<std::uint64_t, clip::kFrameEndWords>&, const ClipRegions&) {}
};

struct ClipSummary {
  std::uint64_t frames = 0;   // frame-end records seen
  std::uint64_t recorded = 0; // the clip's own count of complete frames
  std::uint64_t stop_reason = 0;
};

// False with `error` for a clip that is not one: wrong magic, a record
// cut short, an unknown kind, a payload of the wrong size, a stream chunk
// outside its region or a partial chunk before the region's first whole
// one, records after the end record, or no end record.
bool read_capture_clip(std::span<const std::uint8_t> file, ClipVisitor& visitor, ClipSummary& summary,
                       std::string& error);

} // namespace velmora

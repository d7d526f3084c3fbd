#include "gba/gba_ppu.hpp"

namespace gba {

void GbaPpu::reset() {
  line_ = dot_ = dot_cycles_ = 0;
  vcount_ = 0;
  frame_counter_ = 0;
  frame_ready_ = false;
  for (auto& layer : reload_) {
    layer[0] = layer[1] = false;
  }
}

PpuEvents GbaPpu::advance(std::uint32_t cycles, std::uint32_t lyc) {
  PpuEvents events;
  dot_cycles_ += cycles;
  while (dot_cycles_ >= kCyclesPerDot) {
    dot_cycles_ -= kCyclesPerDot;
    ++dot_;
    if (dot_ == kHblankDot) {
      events.hblank_start = true;
    }
    if (dot_ < kDotsPerLine) {
      continue;
    }
    dot_ = 0;
    const std::uint32_t previous = line_;
    if (++line_ == kLinesPerFrame) {
      line_ = 0;
      ++frame_counter_;
      events.frame_wrap = true;
    }
    vcount_ = static_cast<std::uint16_t>(line_);
    if (previous < kVisibleLines && line_ == kVisibleLines) {
      events.vblank_start = true;
    }
    if (line_ == lyc) {
      events.vcount_match = true;
    }
  }
  return events;
}

std::uint32_t GbaPpu::next_event_cycles() const {
  const std::uint32_t target = dot_ < kHblankDot ? kHblankDot : kDotsPerLine;
  const std::uint32_t cycles = (target - dot_) * kCyclesPerDot - dot_cycles_;
  return cycles == 0 ? 1 : cycles;
}

void GbaPpu::finish_frame() {
  frame_ready_ = true;
  if (observer_ != nullptr) {
    observer_->on_frame();
  }
}

void GbaPpu::request_affine_reload(int layer, bool y) { reload_[layer - 2][y ? 1 : 0] = true; }

} // namespace gba

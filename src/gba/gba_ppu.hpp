#pragma once
// The picture unit. It keeps the LCD timing (dots, lines, frames) that
// drives VBlank, HBlank and VCOUNT for the rest of the machine, and
// publishes a frame at every VBlank.

#include <cstdint>

namespace gba {

inline constexpr std::uint32_t kDotsPerLine = 308;
inline constexpr std::uint32_t kLinesPerFrame = 228;
inline constexpr std::uint32_t kVisibleLines = 160;
inline constexpr std::uint32_t kHblankDot = 252;
inline constexpr std::uint32_t kCyclesPerDot = 4;
inline constexpr std::uint32_t kCyclesPerLine = kDotsPerLine * kCyclesPerDot;     // 1,232
inline constexpr std::uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame; // 280,896

struct PpuEvents {
  bool vblank_start = false;
  bool hblank_start = false;
  bool vcount_match = false;
  bool frame_wrap = false;
};

class GbaPpu {
public:
  class PresentationObserver {
  public:
    virtual ~PresentationObserver() = default;
    virtual void on_line(GbaPpu& ppu, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                         const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) = 0;
    virtual void on_frame() = 0;
    virtual void on_reset() = 0;
  };

  void reset();

  // Advances the LCD timing by `cycles`; `lyc` is the line to match
  // (DISPSTAT bits 8-15).
  PpuEvents advance(std::uint32_t cycles, std::uint32_t lyc);

  // Cycles until the next HBlank start or line end, at least 1.
  std::uint32_t next_event_cycles() const;

  // Publishes the frame at VBlank.
  void finish_frame();

  // A write to BG2X/BG2Y/BG3X/BG3Y asks for the reference point to be
  // reloaded before the next line.
  void request_affine_reload(int layer, bool y);

  std::uint32_t line() const { return line_; }
  std::uint32_t dot() const { return dot_; }
  std::uint32_t dot_cycles() const { return dot_cycles_; }
  std::uint16_t vcount() const { return vcount_; }
  std::uint64_t frame_counter() const { return frame_counter_; }
  bool frame_ready() const { return frame_ready_; }
  void set_observer(PresentationObserver* observer) { observer_ = observer; }
  bool affine_reload_requested(int layer, bool y) const { return reload_[layer - 2][y ? 1 : 0]; }

private:
  PresentationObserver* observer_ = nullptr;
  std::uint32_t line_ = 0;
  std::uint32_t dot_ = 0;
  std::uint32_t dot_cycles_ = 0;
  std::uint16_t vcount_ = 0;
  std::uint64_t frame_counter_ = 0;
  bool frame_ready_ = false;
  bool reload_[2][2] = {};
};

} // namespace gba

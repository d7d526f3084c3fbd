#pragma once
// The picture unit. It keeps the LCD timing (dots, lines, frames) that
// drives VBlank, HBlank and VCOUNT for the rest of the machine, renders each
// visible line at its HBlank and publishes the frame at VBlank.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gba/ppu_render.hpp"

namespace gba {

inline constexpr std::uint32_t kDotsPerLine = 308;
inline constexpr std::uint32_t kLinesPerFrame = 228;
inline constexpr std::uint32_t kVisibleLines = 160;
inline constexpr std::uint32_t kScreenWidth = 240;
inline constexpr std::uint32_t kHblankDot = 252;
inline constexpr std::uint32_t kCyclesPerDot = 4;
inline constexpr std::uint32_t kCyclesPerLine = kDotsPerLine * kCyclesPerDot;     // 1,232
inline constexpr std::uint32_t kCyclesPerFrame = kCyclesPerLine * kLinesPerFrame; // 280,896
inline constexpr std::uint32_t kMaxMarginX = 328;
inline constexpr std::uint32_t kMaxMarginY = 352;
inline constexpr std::uint32_t kMaxFrameWidth = kScreenWidth + 2 * kMaxMarginX;   // 896
inline constexpr std::uint32_t kMaxFrameHeight = kVisibleLines + 2 * kMaxMarginY; // 864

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

  GbaPpu();
  ~GbaPpu();

  // The memories the renderer reads (owned by the bus), with the bus's
  // counts of their changes; without them every line is rendered afresh.
  void set_memory(const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette,
                  const VideoChanges* changes = nullptr);

  void reset();

  // Advances the LCD timing by `cycles`; `lyc` is the line to match
  // (DISPSTAT bits 8-15).
  PpuEvents advance(std::uint32_t cycles, std::uint32_t lyc);

  // Cycles until the next HBlank start or line end, at least 1.
  std::uint32_t next_event_cycles() const;

  // Renders visible line `line` into the working frame (after telling the
  // observer), keeping the affine reference points.
  void render_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io);

  // Publishes the working frame at VBlank.
  void finish_frame();

  // Renders a whole frame from one fixed register state into `out`
  // (frame_width() x frame_height() x 3 bytes).
  void render_frame(std::uint8_t* out, std::uint16_t dispcnt, const std::uint8_t* io,
                    const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette) const;

  // Renders one line into `out` with another PPU's affine state.
  void render_line_with_state(std::uint8_t* out, const GbaPpu& source, std::uint32_t line,
                              std::uint16_t dispcnt, const std::uint8_t* io, const std::uint8_t* vram,
                              const std::uint8_t* oam, const std::uint8_t* palette);

  // The affine origins (BG2X, BG2Y, BG3X, BG3Y in register form, for
  // ScanlineSources::affine_origins) that line `line` will be rendered
  // with from `io`: what a private renderer needs to draw the line the
  // observer is told of as this unit will.
  void upcoming_line_origins(std::uint32_t line, const std::uint8_t* io, std::uint32_t (&origins)[4]) const;

  // A write to BG2X/BG2Y/BG3X/BG3Y asks for the reference point to be
  // reloaded before the next line.
  void request_affine_reload(int layer, bool y);

  void set_margins(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom);
  std::uint32_t frame_width() const { return kScreenWidth + margin_left_ + margin_right_; }
  std::uint32_t frame_height() const { return kVisibleLines + margin_top_ + margin_bottom_; }

  // The last published frame, frame_width() x frame_height() RGB24.
  std::span<const std::uint8_t> presented_frame() const {
    return {presented_.data(), static_cast<std::size_t>(frame_width()) * frame_height() * 3};
  }
  // The central 240 x 160 region of the last published frame.
  std::vector<std::uint8_t> screen_rgb() const;

  // Snapshot section: the beam position, the frame counter and flag, and
  // the 240 x 160 picture.
  static constexpr std::size_t kSnapshotSize =
      4 + 4 + 4 + 2 + 8 + 1 + std::size_t{kScreenWidth} * kVisibleLines * 3;
  void serialize(std::vector<std::uint8_t>& out) const;
  void deserialize(const std::uint8_t* data, std::size_t size);

  std::uint32_t line() const { return line_; }
  std::uint32_t dot() const { return dot_; }
  std::uint32_t dot_cycles() const { return dot_cycles_; }
  std::uint16_t vcount() const { return vcount_; }
  std::uint64_t frame_counter() const { return frame_counter_; }
  bool frame_ready() const { return frame_ready_; }
  void set_observer(PresentationObserver* observer) { observer_ = observer; }
  bool affine_reload_requested(int layer, bool y) const { return affine_[layer - 2].reload[y ? 1 : 0]; }
  struct AffinePoint {
    std::int32_t ref[2] = {}; // internal X and Y reference points
    bool latched[2] = {};
    bool reload[2] = {};
  };
  // The internal reference point and flags of affine layer 2 or 3.
  const AffinePoint& affine_point(int layer) const { return affine_[layer - 2]; }

  bool skip_render = false;
  bool render_enabled = true;

  // Render timing for phase profiling: while on, every rendered line is
  // timed, and each VBlank publishes the frame's time and line count.
  struct ScanlineTiming {
    std::uint64_t ns = 0, calls = 0;
    std::uint64_t frame_id = 0; // the frame counter when it was published
    std::uint64_t seq = 0;      // publications so far
  };
  void set_scanline_timing(bool on) { time_scanlines_ = on; }
  bool scanline_timing() const { return time_scanlines_; }
  const ScanlineTiming& last_frame_scanlines() const { return scanlines_published_; }
  // All lines timed since the timing was switched on.
  std::uint64_t scanline_ns_total() const { return scanline_ns_total_; }
  std::uint64_t scanline_calls_total() const { return scanline_calls_total_; }

private:
  // Everything a visible line's picture depends on besides the geometry:
  // the video memories (by their change count), the display registers and
  // the affine layers' reference points.
  static constexpr std::size_t kLineRegisterBytes = 0x56; // DISPCNT to BLDY
  struct LineInputs {
    std::uint64_t video_changes = 0;
    std::uint32_t origins[4] = {};
    std::array<std::uint8_t, kLineRegisterBytes> registers{};
    std::uint16_t dispcnt = 0;
    bool valid = false;
    bool operator==(const LineInputs&) const = default;
  };
  using FrameInputs = std::array<LineInputs, kVisibleLines>;

  void render_into(std::uint8_t* frame, std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io,
                   const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette,
                   const AffinePoint* affine, const ObjLines* obj_lines = nullptr,
                   TextRowCache* text_rows = nullptr) const;
  // Renders visible line `line` into the working frame unless it holds that
  // picture already, or the published frame does.
  void render_working_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io);
  // The reference points line `line` starts from: reloaded from `io` at
  // line 0, when not latched yet or when a reload was asked for.
  static void latch_line_points(std::uint32_t line, const std::uint8_t* io, AffinePoint (&affine)[2]);
  static void line_origins(std::uint32_t line, const std::uint8_t* io, const AffinePoint* affine,
                           std::uint32_t (&origins)[4]);
  // Forgets which inputs the two frames' rows were rendered from.
  void forget_line_inputs();
  std::uint8_t* row_of(std::vector<std::uint8_t>& frame, std::uint32_t line) {
    return frame.data() + std::size_t{frame_width()} * 3 * (line + margin_top_);
  }
  // The OBJs crossing each line, rebuilt whenever OAM may have changed.
  const ObjLines& obj_lines();
  void clear_margin_rows(std::uint8_t* frame) const;

  PresentationObserver* observer_ = nullptr;
  bool time_scanlines_ = false;
  ScanlineTiming scanlines_frame_{};
  ScanlineTiming scanlines_published_{};
  std::uint64_t scanline_ns_total_ = 0;
  std::uint64_t scanline_calls_total_ = 0;
  std::unique_ptr<ObjLines> obj_lines_ = std::make_unique<ObjLines>();
  std::unique_ptr<std::array<std::uint8_t, 1024>> obj_lines_oam_ =
      std::make_unique<std::array<std::uint8_t, 1024>>();
  bool obj_lines_built_ = false;
  std::uint64_t obj_lines_changes_ = 0;
  const VideoChanges* video_changes_ = nullptr;
  // Whole text BG rows, used while palette and VRAM stood still over the
  // last frame (a game that changes them every frame would only refill it).
  std::unique_ptr<TextRowCache> text_rows_;
  std::uint64_t background_changes_at_vblank_ = 0;
  bool backgrounds_still_ = false;
  // The inputs of each row of the working and the published frame, and how
  // many visible rows the working frame has had this frame (from line 0).
  std::unique_ptr<FrameInputs> working_inputs_ = std::make_unique<FrameInputs>();
  std::unique_ptr<FrameInputs> presented_inputs_ = std::make_unique<FrameInputs>();
  std::uint32_t rows_this_frame_ = 0;
  const std::uint8_t* vram_ = nullptr;
  const std::uint8_t* oam_ = nullptr;
  const std::uint8_t* palette_ = nullptr;
  std::uint32_t line_ = 0;
  std::uint32_t dot_ = 0;
  std::uint32_t dot_cycles_ = 0;
  std::uint16_t vcount_ = 0;
  std::uint64_t frame_counter_ = 0;
  std::vector<std::uint8_t> working_;
  std::vector<std::uint8_t> presented_;
  bool frame_ready_ = false;
  AffinePoint affine_[2];
  std::uint32_t margin_left_ = 0, margin_right_ = 0, margin_top_ = 0, margin_bottom_ = 0;
};

// The affine-filter switch (--affine-filter) is kept but changes nothing:
// affine layers are always sampled at the nearest texel.
void set_affine_filter(bool on);
bool affine_filter();

inline std::uint32_t GbaPpu::next_event_cycles() const {
  const std::uint32_t target = dot_ < kHblankDot ? kHblankDot : kDotsPerLine;
  const std::uint32_t cycles = (target - dot_) * kCyclesPerDot - dot_cycles_;
  return cycles == 0 ? 1 : cycles;
}

} // namespace gba

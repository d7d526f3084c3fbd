/*
 * Turns elapsed cycles into beam events and draws the visible lines as RGB rows. The caller drives
 * it: advance reports HBlank, VBlank and line matches, render_line draws one row into the working
 * buffer, and finish_frame publishes that buffer, by swap or by copy. Each buffer travels with a
 * record of the inputs its rows were drawn from, so an unchanged row can be kept or copied instead
 * of drawn. Code that alters pixels or geometry by another path has to call forget_line_inputs, or
 * stale rows would pass for current ones.
 */
#include "gba/gba_ppu.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "gba/ppu_render.hpp"
#include "gba/ppu_text_rows.hpp"
#include "support/byte_stream.hpp"

namespace gba {

namespace {

bool g_affine_filter = false;

// Moving bit 27 up to bit 31 lets the arithmetic right shift copy the sign down and drops the top
// four bits: 0x0FFFFFFF becomes -1, 0x07FFFFFF stays positive.
std::int32_t sext28(std::uint32_t v) { return static_cast<std::int32_t>(v << 4) >> 4; }

std::uint32_t read32(const std::uint8_t* p, std::uint32_t offset) {
  return std::uint32_t{p[offset]} | (std::uint32_t{p[offset + 1]} << 8) |
         (std::uint32_t{p[offset + 2]} << 16) | (std::uint32_t{p[offset + 3]} << 24);
}

std::int16_t read_s16(const std::uint8_t* p, std::uint32_t offset) {
  return static_cast<std::int16_t>(p[offset] | (p[offset + 1] << 8));
}

} // namespace

void set_affine_filter(bool on) { g_affine_filter = on; }
bool affine_filter() { return g_affine_filter; }

// Both buffers are sized for the largest margins once, so set_margins can change the geometry
// without reallocating.
GbaPpu::GbaPpu()
    : working_(std::size_t{kMaxFrameWidth} * kMaxFrameHeight * 3, 0),
      presented_(std::size_t{kMaxFrameWidth} * kMaxFrameHeight * 3, 0) {
  text_rows_ = std::make_unique<TextRowCache>();
}

// Defaulted here rather than in the header because destroying text_rows_ needs the complete
// TextRowCache type.
GbaPpu::~GbaPpu() = default;

void GbaPpu::set_memory(const std::uint8_t* vram, const std::uint8_t* oam, const std::uint8_t* palette,
                        const VideoChanges* changes) {
  vram_ = vram;
  oam_ = oam;
  palette_ = palette;
  video_changes_ = changes;
  // Change counts from another source could happen to equal the remembered ones, so everything
  // keyed on them is dropped along with the old pointers.
  backgrounds_still_ = false;
  obj_lines_built_ = false;
  forget_line_inputs();
}

void GbaPpu::forget_line_inputs() {
  working_inputs_->fill(LineInputs{});
  presented_inputs_->fill(LineInputs{});
  rows_this_frame_ = 0;
}

// Margins and observer are dropped and have to be set again afterwards; the memory pointers stay.
void GbaPpu::reset() {
  line_ = dot_ = dot_cycles_ = 0;
  vcount_ = 0;
  frame_counter_ = 0;
  frame_ready_ = false;
  std::fill(working_.begin(), working_.end(), 0);
  std::fill(presented_.begin(), presented_.end(), 0);
  affine_[0] = affine_[1] = AffinePoint{};
  margin_left_ = margin_right_ = margin_top_ = margin_bottom_ = 0;
  observer_ = nullptr;
  render_enabled = true;
  skip_render = false;
  forget_line_inputs();
}

// Cycles short of a whole dot carry over in dot_cycles_. From dot 250, 20 cycles make 5 dots: 2
// reach dot 252 and raise hblank_start, the other 3 end at dot 255. The events are flags, not
// counts, so a call that spans several lines folds repeated events into one; stepping by
// next_event_cycles keeps them apart.
PpuEvents GbaPpu::advance(std::uint32_t cycles, std::uint32_t lyc) {
  PpuEvents events;
  dot_cycles_ += cycles;
  std::uint32_t dots = dot_cycles_ / kCyclesPerDot;
  dot_cycles_ %= kCyclesPerDot;
  // Whole stretches up to the next HBlank start or line end at a time.
  while (dots > 0) {
    const std::uint32_t boundary = dot_ < kHblankDot ? kHblankDot : kDotsPerLine;
    const std::uint32_t step = dot_ < boundary ? std::min(dots, boundary - dot_) : 1;
    dot_ += step;
    dots -= step;
    // Tested on every line, so HBlank is reported during VBlank lines too.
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
    // Compared only on entering a line; a new `lyc` equal to the current line gives no match here
    // until the beam comes round again.
    if (line_ == lyc) {
      events.vcount_match = true;
    }
  }
  return events;
}

// Only the full rows above and below the picture are cleared; the side margins belong to the
// visible rows.
void GbaPpu::clear_margin_rows(std::uint8_t* frame) const {
  const std::size_t row = std::size_t{frame_width()} * 3;
  std::memset(frame, 0, row * margin_top_);
  std::memset(frame + row * (margin_top_ + kVisibleLines), 0, row * margin_bottom_);
}

void GbaPpu::render_into(std::uint8_t* frame, std::uint32_t line, std::uint16_t dispcnt,
                         const std::uint8_t* io, const std::uint8_t* vram, const std::uint8_t* oam,
                         const std::uint8_t* palette, const AffinePoint* affine, const ObjLines* obj_lines,
                         TextRowCache* text_rows) const {
  ScanlineSources src{dispcnt, io, vram, oam, palette};
  src.obj_lines = obj_lines;
  if (text_rows != nullptr && video_changes_ != nullptr) {
    src.text_rows = text_rows;
    src.background_changes = video_changes_->backgrounds;
  }
  // Declared outside the branch because src keeps a pointer to it until render_line has run.
  std::uint32_t origins[4];
  if (affine != nullptr) {
    line_origins(line, io, affine, origins);
    src.affine_origins = origins;
  }
  const bool margins = margin_left_ + margin_right_ + margin_top_ + margin_bottom_ != 0;
  std::uint8_t* row = frame + std::size_t{frame_width()} * 3 * (line + margin_top_);
  gba::render_line(row, static_cast<int>(line), src, static_cast<int>(frame_width()),
                   static_cast<int>(margin_left_), margins);
}

void GbaPpu::latch_line_points(std::uint32_t line, const std::uint8_t* io, AffinePoint (&affine)[2]) {
  for (int layer = 0; layer < 2; ++layer) {
    AffinePoint& a = affine[layer];
    const std::uint32_t base = layer == 0 ? 0x28 : 0x38;
    for (int axis = 0; axis < 2; ++axis) {
      if (line == 0 || !a.latched[axis] || a.reload[axis]) {
        a.ref[axis] = sext28(read32(io, base + 4 * static_cast<std::uint32_t>(axis)));
        a.latched[axis] = true;
      }
      a.reload[axis] = false;
    }
  }
}

void GbaPpu::upcoming_line_origins(std::uint32_t line, const std::uint8_t* io,
                                   std::uint32_t (&origins)[4]) const {
  // Latching works on copies, so pending reload flags remain for the real line.
  AffinePoint points[2] = {affine_[0], affine_[1]};
  latch_line_points(line, io, points);
  line_origins(line, io, points, origins);
}

void GbaPpu::line_origins(std::uint32_t line, const std::uint8_t* io, const AffinePoint* affine,
                          std::uint32_t (&origins)[4]) {
  // The internal reference points in register form, as the point of line 0.
  const auto n = static_cast<std::int32_t>(line);
  for (int layer = 0; layer < 2; ++layer) {
    const std::uint32_t base = layer == 0 ? 0x20 : 0x30;
    origins[2 * layer] = static_cast<std::uint32_t>(affine[layer].ref[0] - n * read_s16(io, base + 2));
    origins[2 * layer + 1] = static_cast<std::uint32_t>(affine[layer].ref[1] - n * read_s16(io, base + 6));
  }
}

// Expects affine_ to be latched for this line already, since the origins are part of the
// comparison.
void GbaPpu::render_working_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io) {
  LineInputs& working = (*working_inputs_)[line];
  if (video_changes_ == nullptr) {
    // Without change counts nothing proves a row current, so its record must never match later.
    working.valid = false;
    render_into(working_.data(), line, dispcnt, io, vram_, oam_, palette_, affine_, &obj_lines());
    return;
  }
  LineInputs inputs;
  inputs.video_changes = video_changes_->any;
  line_origins(line, io, affine_, inputs.origins);
  std::memcpy(inputs.registers.data(), io, kLineRegisterBytes);
  inputs.dispcnt = dispcnt;
  inputs.valid = true;
  // Still screens and still parts of the screen: a row drawn from the same
  // inputs is the same picture.
  if (inputs == working) {
    // After a swap the working buffer holds the frame before the published one, so this match is
    // with the picture two frames back; the published row is tried next. Forgotten records have
    // valid false and cannot match.
    return;
  }
  // Recorded before the copy or the drawing, as both leave the row showing exactly these inputs.
  working = inputs;
  if (inputs == (*presented_inputs_)[line]) {
    std::memcpy(row_of(working_, line), row_of(presented_, line), std::size_t{frame_width()} * 3);
    return;
  }
  render_into(working_.data(), line, dispcnt, io, vram_, oam_, palette_, affine_, &obj_lines(),
              backgrounds_still_ ? text_rows_.get() : nullptr);
}

const ObjLines& GbaPpu::obj_lines() {
  // OAM changes through the CPU, DMA and restored states; comparing it is
  // far cheaper than testing every OBJ on every line, and needless while
  // no video memory changed at all.
  if (obj_lines_built_ && video_changes_ != nullptr && video_changes_->any == obj_lines_changes_) {
    return *obj_lines_;
  }
  if (video_changes_ != nullptr) {
    obj_lines_changes_ = video_changes_->any;
  }
  // A changed count may come from VRAM or palette alone, so the OAM copy decides whether the index
  // is really rebuilt. Without counts this comparison runs on every call.
  if (!obj_lines_built_ || std::memcmp(oam_, obj_lines_oam_->data(), obj_lines_oam_->size()) != 0) {
    std::memcpy(obj_lines_oam_->data(), oam_, obj_lines_oam_->size());
    index_obj_lines(oam_, *obj_lines_);
    obj_lines_built_ = true;
  }
  return *obj_lines_;
}

void GbaPpu::render_line(std::uint32_t line, std::uint16_t dispcnt, const std::uint8_t* io) {
  if (observer_ != nullptr) {
    // The observer runs before latching, so affine_ may still have reloads pending;
    // upcoming_line_origins allows for that.
    observer_->on_line(*this, line, dispcnt, io, vram_, oam_, palette_);
  }
  latch_line_points(line, io, affine_);
  if (render_enabled && !skip_render && vram_ != nullptr) {
    if (line == 0) {
      clear_margin_rows(working_.data());
      rows_this_frame_ = 0;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = time_scanlines_ ? Clock::now() : Clock::time_point{};
    render_working_line(line, dispcnt, io);
    if (line == rows_this_frame_) {
      ++rows_this_frame_;
    }
    if (time_scanlines_) {
      const auto ns = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
      scanlines_frame_.ns += ns;
      ++scanlines_frame_.calls;
      scanline_ns_total_ += ns;
      ++scanline_calls_total_;
    }
  }
  // The points step on even when the line was not drawn, so rendering switched on in mid-frame
  // continues from the right place.
  for (int layer = 0; layer < 2; ++layer) {
    const std::uint32_t base = layer == 0 ? 0x20 : 0x30;
    affine_[layer].ref[0] += read_s16(io, base + 2);
    affine_[layer].ref[1] += read_s16(io, base + 6);
  }
}

void GbaPpu::finish_frame() {
  if (render_enabled && !skip_render) {
    if (rows_this_frame_ == kVisibleLines) {
      // The margins and every row were drawn this frame: the working frame
      // is published as it stands, and the old published one is drawn over.
      std::swap(working_, presented_);
      // The records must change places with their buffers, or rows would be judged by the other
      // frame's inputs.
      std::swap(working_inputs_, presented_inputs_);
    } else {
      // An incomplete frame is copied, so the working buffer keeps its rows and lines not drawn
      // show what it held before.
      std::copy_n(working_.begin(), std::size_t{frame_width()} * frame_height() * 3, presented_.begin());
      *presented_inputs_ = *working_inputs_;
    }
  }
  rows_this_frame_ = 0;
  if (video_changes_ != nullptr) {
    // Equal counts at two successive VBlanks mean no background change in between; only then does
    // the next frame use the text row cache.
    backgrounds_still_ = video_changes_->backgrounds == background_changes_at_vblank_;
    background_changes_at_vblank_ = video_changes_->backgrounds;
  }
  frame_ready_ = true;
  if (time_scanlines_) {
    scanlines_frame_.frame_id = frame_counter_;
    scanlines_frame_.seq = scanlines_published_.seq + 1;
    scanlines_published_ = scanlines_frame_;
    scanlines_frame_ = ScanlineTiming{};
  }
  if (observer_ != nullptr) {
    observer_->on_frame();
  }
}

// Draws with no affine points, OBJ index or row cache, because the memories passed in need not be
// those the caches were built from.
void GbaPpu::render_frame(std::uint8_t* out, std::uint16_t dispcnt, const std::uint8_t* io,
                          const std::uint8_t* vram, const std::uint8_t* oam,
                          const std::uint8_t* palette) const {
  clear_margin_rows(out);
  for (std::uint32_t line = 0; line < kVisibleLines; ++line) {
    render_into(out, line, dispcnt, io, vram, oam, palette, nullptr);
  }
}

// `out` is the start of a single row, so the frame pointer is moved back by the offset render_into
// adds. The source's points replace this unit's own and are used as they stand, with no reload or
// step; the row width follows this unit's margins.
void GbaPpu::render_line_with_state(std::uint8_t* out, const GbaPpu& source, std::uint32_t line,
                                    std::uint16_t dispcnt, const std::uint8_t* io, const std::uint8_t* vram,
                                    const std::uint8_t* oam, const std::uint8_t* palette) {
  affine_[0] = source.affine_[0];
  affine_[1] = source.affine_[1];
  std::uint8_t* frame = out - std::size_t{frame_width()} * 3 * (line + margin_top_);
  render_into(frame, line, dispcnt, io, vram, oam, palette, affine_);
}

// `layer` must be 2 or 3: layer 3 with `y` set marks affine_[1].reload[1], which latch_line_points
// takes up at the next line.
void GbaPpu::request_affine_reload(int layer, bool y) { affine_[layer - 2].reload[y ? 1 : 0] = true; }

void GbaPpu::set_margins(std::uint32_t left, std::uint32_t right, std::uint32_t top, std::uint32_t bottom) {
  // The limits keep every geometry within the buffers: a left margin of 400 becomes 328.
  left = std::min(left, kMaxMarginX);
  right = std::min(right, kMaxMarginX);
  top = std::min(top, kMaxMarginY);
  bottom = std::min(bottom, kMaxMarginY);
  if (left != margin_left_ || right != margin_right_ || top != margin_top_ || bottom != margin_bottom_) {
    // New margins move every row's place in the buffers, so the published picture no longer fits
    // and is not ready until the next finish_frame.
    frame_ready_ = false;
    forget_line_inputs();
  }
  margin_left_ = left;
  margin_right_ = right;
  margin_top_ = top;
  margin_bottom_ = bottom;
}

std::vector<std::uint8_t> GbaPpu::screen_rgb() const {
  std::vector<std::uint8_t> out(std::size_t{kScreenWidth} * kVisibleLines * 3);
  const std::size_t stride = std::size_t{frame_width()} * 3;
  for (std::uint32_t y = 0; y < kVisibleLines; ++y) {
    // With margins of 8 left and right and 4 on top, rows are 768 bytes and the picture starts at
    // 4 * 768 + 24 = 3096.
    const std::uint8_t* row = presented_.data() + stride * (y + margin_top_) + std::size_t{margin_left_} * 3;
    std::copy_n(row, kScreenWidth * 3,
                out.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * kScreenWidth * 3));
  }
  return out;
}

// The field order has to match deserialize and kSnapshotSize. Only the central picture is stored,
// so the size does not depend on the margins; the affine points are left out.
void GbaPpu::serialize(std::vector<std::uint8_t>& out) const {
  velmora::ByteWriter w(out);
  w.u32(line_);
  w.u32(dot_);
  w.u32(dot_cycles_);
  w.u16(vcount_);
  w.u64(frame_counter_);
  w.u8(frame_ready_ ? 1 : 0);
  w.bytes(screen_rgb());
}

void GbaPpu::deserialize(const std::uint8_t* data, std::size_t size) {
  velmora::ByteReader r({data, size});
  // A position outside the frame would never reach the next event: such a
  // snapshot starts the frame over.
  line_ = r.u32();
  dot_ = r.u32();
  dot_cycles_ = r.u32();
  vcount_ = r.u16();
  if (line_ >= kLinesPerFrame || dot_ >= kDotsPerLine || dot_cycles_ >= kCyclesPerDot ||
      vcount_ >= kLinesPerFrame) {
    line_ = dot_ = dot_cycles_ = 0;
    vcount_ = 0;
  }
  frame_counter_ = r.u64();
  const bool ready = r.u8() != 0;
  std::vector<std::uint8_t> picture(std::size_t{kScreenWidth} * kVisibleLines * 3);
  r.bytes(picture);
  const bool margins = margin_left_ + margin_right_ + margin_top_ + margin_bottom_ != 0;
  const std::size_t stride = std::size_t{frame_width()} * 3;
  for (std::uint32_t y = 0; y < kVisibleLines; ++y) {
    const auto row = picture.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * kScreenWidth * 3);
    const std::size_t at = stride * (y + margin_top_) + std::size_t{margin_left_} * 3;
    std::copy_n(row, kScreenWidth * 3, working_.begin() + static_cast<std::ptrdiff_t>(at));
    // With margins the published buffer is left alone and marked not ready; the restored picture
    // waits in the working buffer for the next VBlank.
    if (!margins) {
      std::copy_n(row, kScreenWidth * 3, presented_.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  frame_ready_ = margins ? false : ready;
  // Unlatched points make the next line read its references from the registers, whatever its
  // number.
  affine_[0] = affine_[1] = AffinePoint{};
  forget_line_inputs();
}

} // namespace gba

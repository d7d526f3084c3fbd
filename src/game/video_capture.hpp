#pragma once
// Video capture clips: F11 records up to 180 frames of everything needed to
// render them again (guest memory once a frame, the picture unit's inputs
// at every scanline, the finished images) into a "clip-N.kestcap" file in
// the folder TESSALY_VIDEO_CAPTURE names. At most eight clips a run; a
// capture never stops the emulation, every failure only ends the clip.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/capture_clip_format.hpp"
#include "support/byte_stream.hpp"

namespace velmora {

// What the view hands over before each visible scanline.
struct CaptureLine {
  std::uint64_t frame_number = 0;
  std::uint32_t line = 0;
  std::uint64_t reset_count = 0;
  const std::uint8_t* iwram = nullptr; // null: memory not available
  const std::uint8_t* ewram = nullptr;
  const std::uint8_t* io = nullptr; // at least the 96 display register bytes
  const std::uint8_t* vram = nullptr;
  const std::uint8_t* oam = nullptr;
  const std::uint8_t* palette = nullptr;
  std::array<std::uint32_t, clip::kRendererWords> renderer{};
};

// What the view hands over when the frame is finished.
struct CaptureFrameEnd {
  const std::uint8_t* image = nullptr;  // 240 x 160 RGB24; null: missing
  const std::uint8_t* canvas = nullptr; // 320 x 180 RGB24; null: the view made none
  std::uint64_t descriptor = 0;
  std::uint64_t left = 0, top = 0, camera_x = 0, camera_y = 0;
  std::uint64_t setting_bits = 0;
};

class TessalyVideoCapture {
public:
  // Thrown by a record that would take the clip past 64 MiB.
  struct Limit : std::length_error {
    Limit() : std::length_error("capture size limit") {}
  };

  // `folder` empty: capture is off.
  explicit TessalyVideoCapture(std::string folder);
  ~TessalyVideoCapture();
  TessalyVideoCapture(const TessalyVideoCapture&) = delete;
  TessalyVideoCapture& operator=(const TessalyVideoCapture&) = delete;

  // Before every visible scanline; at scanline 0 it first takes the F11
  // request (starting or stopping a clip).
  void capture_line(const CaptureLine& line);
  void capture_frame_end(const CaptureFrameEnd& frame);
  // Ends the clip being recorded with `reason` and saves its complete
  // frames; nothing while idle.
  void stop(std::uint32_t reason);

  bool configured() const { return !folder_.empty(); }
  bool recording() const { return recording_; }
  bool disabled() const { return disabled_; }
  std::uint32_t clips_started() const { return clips_; }
  std::uint32_t frames() const { return frames_; }
  std::size_t buffered_bytes() const { return buffer_.size(); }

private:
  void start();
  // Writes a record's header and hands back the writer for its `length`
  // payload bytes; throws Limit when the record would pass 64 MiB.
  ByteWriter open_record(std::uint32_t kind, std::uint32_t argument, std::size_t length, bool limited = true);
  void stream(std::uint32_t kind, std::uint32_t argument, const std::uint8_t* data, std::size_t size);
  void write_line(const CaptureLine& line);
  void write_frame_end(const CaptureFrameEnd& frame);
  std::string clip_path(std::uint32_t number, const char* suffix) const;
  std::uint32_t next_free_number(std::uint32_t from) const;
  bool save(std::string& error, std::string& path);
  void reset_clip();

  std::string folder_;
  std::vector<std::uint8_t> buffer_;
  std::size_t committed_ = 0;
  std::array<std::vector<std::uint8_t>, clip::kStreamSlots> previous_;
  std::uint32_t clips_ = 0;
  std::uint32_t number_ = 0;      // the clip being recorded
  std::uint32_t next_number_ = 1; // where the search for a free number starts
  std::uint32_t frames_ = 0;
  std::uint32_t expected_line_ = 0;
  bool recording_ = false;
  bool disabled_ = false;
};

} // namespace velmora

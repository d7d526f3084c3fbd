#include "game/video_capture.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "support/byte_stream.hpp"
#include "support/capture_request.hpp"
#include "support/digest.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

namespace fs = std::filesystem;

std::uint64_t steady_ns() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

// A failure of the file system named by the operation that met it.
struct SaveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void fs_check(const std::error_code& ec, const char* operation) {
  if (ec) {
    throw SaveError(std::string(operation) + ": " + ec.message());
  }
}

// The link itself is tested, so a link with a missing target still occupies its name.
bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

} // namespace

TessalyVideoCapture::TessalyVideoCapture(std::string folder) : folder_(std::move(folder)) {}

// A recording still running is saved with the frames completed so far.
TessalyVideoCapture::~TessalyVideoCapture() { stop(clip::kStopShutdown); }

void TessalyVideoCapture::capture_line(const CaptureLine& line) {
  if (!configured() || disabled_) {
    return;
  }
  if (line.line == 0 && take_capture_toggle()) {
    if (recording_) {
      stop(clip::kStopToggle);
    } else if (clips_ >= clip::kClipsPerRun) {
      std::fputs("tessaly-capture: eight-clip limit reached; quit to package\n", stderr);
    } else {
      start();
    }
  }
  if (!recording_) {
    return;
  }
  const bool memory = line.io != nullptr && line.vram != nullptr && line.oam != nullptr &&
                      line.palette != nullptr &&
                      (line.line != 0 || (line.iwram != nullptr && line.ewram != nullptr));
  if (line.line != expected_line_ || line.line >= 160 || !memory) {
    stop(clip::kStopOutOfOrder);
    return;
  }
  try {
    write_line(line);
    ++expected_line_;
  } catch (const Limit&) {
    stop(clip::kStopSizeLimit);
  } catch (const std::exception&) {
    stop(clip::kStopError);
    disabled_ = true;
  }
}

void TessalyVideoCapture::capture_frame_end(const CaptureFrameEnd& frame) {
  if (!recording_) {
    return;
  }
  // All 160 lines must have been written; a frame end that comes early or lacks its image ends the
  // clip.
  if (expected_line_ != 160 || frame.image == nullptr) {
    stop(clip::kStopOutOfOrder);
    return;
  }
  try {
    write_frame_end(frame);
  } catch (const Limit&) {
    stop(clip::kStopSizeLimit);
    return;
  } catch (const std::exception&) {
    stop(clip::kStopError);
    disabled_ = true;
    return;
  }
  ++frames_;
  expected_line_ = 0;
  // The buffer up to here is whole frames, and stop cuts back to this length.
  committed_ = buffer_.size();
  if (frames_ >= clip::kFramesPerClip) {
    stop(clip::kStopComplete);
  }
}

void TessalyVideoCapture::start() {
  ++clips_;
  // Numbers already taken in the folder (by an earlier run) are skipped,
  // so that a second run in the same folder keeps both runs' clips.
  number_ = next_free_number(next_number_);
  next_number_ = number_ + 1;
  reset_clip();
  buffer_.assign(clip::kMagic, clip::kMagic + sizeof clip::kMagic);
  committed_ = buffer_.size();
  recording_ = true;
  std::fprintf(stderr, "tessaly-capture: recording clip %u for up to 3 seconds; F11 again stops early\n",
               number_);
}

void TessalyVideoCapture::reset_clip() {
  buffer_.clear();
  committed_ = 0;
  // Empty copies make the next clip store each region in full, so it does not depend on an earlier
  // clip.
  for (std::vector<std::uint8_t>& copy : previous_) {
    copy.clear();
  }
  frames_ = 0;
  expected_line_ = 0;
}

// Starts a record with its kind, argument and payload length. The caller must then write exactly
// that many bytes, or the following records cannot be found.
ByteWriter TessalyVideoCapture::open_record(std::uint32_t kind, std::uint32_t argument, std::size_t length,
                                            bool limited) {
  // The check comes before the header, so a refused record leaves no bytes behind.
  if (limited && buffer_.size() + clip::kRecordHeader + length > clip::kSizeLimit) {
    throw Limit();
  }
  ByteWriter w(buffer_);
  w.u32(kind);
  w.u32(argument);
  w.u32(static_cast<std::uint32_t>(length));
  return w;
}

void TessalyVideoCapture::stream(std::uint32_t kind, std::uint32_t argument, const std::uint8_t* data,
                                 std::size_t size) {
  std::vector<std::uint8_t>& previous = previous_[kind - clip::kFirstStream];
  // A copy is empty until its region is first stored, so the size alone tells the first time.
  // Kinds must be consecutive from kFirstStream, as they index the copies.
  if (previous.size() != size) {
    // The first time in this clip: the whole region at offset 0.
    ByteWriter w = open_record(kind, argument, 4 + size);
    w.u32(0);
    w.bytes({data, size});
    previous.assign(data, data + size);
    return;
  }
  // Only changed blocks are written, each with its offset, and an unchanged region adds nothing.
  // The last block may be short: 1000 bytes in blocks of 256 would end with 232 at offset 768.
  for (std::size_t offset = 0; offset < size; offset += clip::kBlock) {
    const std::size_t n = std::min(clip::kBlock, size - offset);
    if (std::memcmp(previous.data() + offset, data + offset, n) == 0) {
      continue;
    }
    ByteWriter w = open_record(kind, argument, 4 + n);
    w.u32(static_cast<std::uint32_t>(offset));
    w.bytes({data + offset, n});
    std::memcpy(previous.data() + offset, data + offset, n);
  }
}

void TessalyVideoCapture::write_line(const CaptureLine& line) {
  if (line.line == 0) {
    const std::uint64_t start[] = {line.frame_number, line.reset_count, steady_ns()};
    open_record(clip::kFrameStart, 0, sizeof start).u64s(start);
    stream(clip::kIwram, 0, line.iwram, clip::kIwramBytes);
    stream(clip::kEwram, 0, line.ewram, clip::kEwramBytes);
  }
  stream(clip::kVram, line.line, line.vram, clip::kVramBytes);
  stream(clip::kOam, line.line, line.oam, clip::kOamBytes);
  stream(clip::kPalette, line.line, line.palette, clip::kPaletteBytes);
  stream(clip::kIo, line.line, line.io, clip::kIoBytes);
  open_record(clip::kRenderer, line.line, 4 * clip::kRendererWords).u32s(line.renderer);
}

void TessalyVideoCapture::write_frame_end(const CaptureFrameEnd& frame) {
  stream(clip::kImage, 160, frame.image, clip::kImageBytes);
  if (frame.canvas != nullptr) {
    stream(clip::kCanvas, 160, frame.canvas, clip::kCanvasBytes);
  }
  // The checksums cover the full pictures even when only changed blocks were stored. A frame
  // without a canvas has 0 in that place.
  const std::uint64_t end[clip::kFrameEndWords] = {
      steady_ns(),
      adler32({frame.image, clip::kImageBytes}),
      frame.canvas != nullptr ? adler32({frame.canvas, clip::kCanvasBytes}) : 0,
      frame.descriptor,
      frame.left,
      frame.top,
      frame.camera_x,
      frame.camera_y,
      frame.setting_bits};
  open_record(clip::kFrameEnd, 160, sizeof end).u64s(end);
}

std::string TessalyVideoCapture::clip_path(std::uint32_t number, const char* suffix) const {
  return path_to_utf8(path_from_utf8(folder_) / ("clip-" + std::to_string(number) + suffix));
}

std::uint32_t TessalyVideoCapture::next_free_number(std::uint32_t from) const {
  std::uint32_t n = from;
  // With clips 1 and 2 in the folder, a search from 1 gives 3.
  while (present(path_from_utf8(clip_path(n, ".kestcap")))) {
    ++n;
  }
  return n;
}

bool TessalyVideoCapture::save(std::string& error, std::string& path) {
  try {
    const fs::path folder = path_from_utf8(folder_);
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    // A missing folder is let through here so that it gets the clearer message below.
    if (ec && ec != std::errc::no_such_file_or_directory) {
      fs_check(ec, "status");
    }
    if (!fs::is_directory(status)) {
      throw SaveError("capture directory missing");
    }
    // A clip file that appeared since the recording started keeps its
    // number too.
    number_ = next_free_number(number_);
    // If number 2 had to move up to 4, the next clip starts its search at 5.
    next_number_ = std::max(next_number_, number_ + 1);
    path = clip_path(number_, ".kestcap");
    // The data goes to a partial file first and is renamed once complete, so a failed write leaves
    // no clip under the final name.
    const fs::path partial = path_from_utf8(clip_path(number_, ".partial"));
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(buffer_.data()), static_cast<std::streamsize>(buffer_.size()));
      // Closing flushes the stream, so the test after it also catches errors in the last bytes.
      out.close();
      if (!out) {
        fs::remove(partial, ec);
        throw SaveError("capture write failed");
      }
    }
    fs::rename(partial, path_from_utf8(path), ec);
    if (ec) {
      // The removal gets its own error code, which keeps the rename's error for the check below.
      std::error_code ignored;
      fs::remove(partial, ignored);
    }
    fs_check(ec, "rename");
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    // An empty text tells stop to print its general message.
    error.clear();
  }
  return false;
}

void TessalyVideoCapture::stop(std::uint32_t reason) {
  if (!recording_) {
    return;
  }
  // Cleared first, so a second call returns at once; the destructor can therefore call stop at any
  // time.
  recording_ = false;
  buffer_.resize(committed_); // an unfinished frame is dropped
  // Without a complete frame no file is written, though the clip still counts towards the limit.
  if (frames_ > 0) {
    const std::uint64_t end[] = {frames_, reason};
    open_record(clip::kClipEnd, 0, sizeof end, false).u64s(end); // past the limit too: the clip must end
    std::string error, path;
    if (save(error, path)) {
      std::fprintf(stderr, "tessaly-capture: saved %u complete frames to %s (reason %u)\n", frames_,
                   path.c_str(), reason);
    } else {
      if (error.empty()) {
        std::fputs("tessaly-capture: stopped while saving\n", stderr);
      } else {
        std::fprintf(stderr, "tessaly-capture: stopped: %s\n", error.c_str());
      }
      // One failed save turns capturing off for the rest of the run.
      disabled_ = true;
    }
  }
  reset_clip();
  // Clearing keeps the capacity, so this asks for the clip's memory to be given back.
  buffer_.shrink_to_fit();
}

} // namespace velmora

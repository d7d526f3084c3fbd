/*
 * Replays a clip in one forward pass over the bytes: each record's header and length are checked
 * against what is left, stream records are copied into one shared set of regions, and the other
 * kinds become visitor calls that see those regions as they stand. The first bad record stops the
 * pass, so by then the visitor may have been called and the summary partly filled; only a true
 * result means the whole clip held together.
 */
#include "game/capture_clip_reader.hpp"

#include <cstring>

#include "support/byte_stream.hpp"

namespace velmora {

namespace {

std::uint64_t u64_at(const std::uint8_t* p) { return load_le32(p) | (std::uint64_t{load_le32(p + 4)} << 32); }

// Must know the same kinds as clip::stream_size: apply_stream dereferences the result unchecked,
// relying on its caller having seen a size above 0.
std::vector<std::uint8_t>* region_of(ClipRegions& regions, std::uint32_t kind) {
  switch (kind) {
  case clip::kIwram:
    return &regions.iwram;
  case clip::kEwram:
    return &regions.ewram;
  case clip::kVram:
    return &regions.vram;
  case clip::kOam:
    return &regions.oam;
  case clip::kPalette:
    return &regions.palette;
  case clip::kIo:
    return &regions.io;
  case clip::kImage:
    return &regions.image;
  case clip::kCanvas:
    return &regions.canvas;
  default:
    return nullptr;
  }
}

bool apply_stream(ClipRegions& regions, std::uint32_t kind, const std::uint8_t* payload, std::size_t length,
                  std::string& error) {
  const std::size_t size = clip::stream_size(kind);
  std::vector<std::uint8_t>& region = *region_of(regions, kind);
  if (length < 4) {
    error = "stream record without an offset";
    return false;
  }
  const std::size_t offset = load_le32(payload);
  const std::size_t bytes = length - 4;
  // The offset is tested first so that size - offset cannot wrap. For the 96-byte I/O region,
  // offset 90 with 6 bytes passes and with 7 is refused.
  if (offset > size || bytes > size - offset) {
    error = "stream record outside its region";
    return false;
  }
  // A region is either empty or at its full size: the first record must cover all of it, so later
  // partial ones never patch unset bytes.
  if (region.empty()) {
    if (offset != 0 || bytes != size) {
      error = "partial stream record before the whole region";
      return false;
    }
    region.resize(size);
  }
  std::memcpy(region.data() + offset, payload + 4, bytes);
  return true;
}

} // namespace

bool read_capture_clip(std::span<const std::uint8_t> file, ClipVisitor& visitor, ClipSummary& summary,
                       std::string& error) {
  summary = ClipSummary{};
  if (file.size() < sizeof clip::kMagic || std::memcmp(file.data(), clip::kMagic, sizeof clip::kMagic) != 0) {
    error = "not a capture clip";
    return false;
  }
  ClipRegions regions;
  bool ended = false;
  std::size_t at = sizeof clip::kMagic;
  while (at < file.size()) {
    if (ended) {
      error = "records after the end record";
      return false;
    }
    // `at` never exceeds the file size, so the subtractions here and below cannot wrap, whatever
    // length a record claims.
    if (file.size() - at < clip::kRecordHeader) {
      error = "record header cut short";
      return false;
    }
    const std::uint32_t kind = load_le32(file.data() + at);
    const std::uint32_t argument = load_le32(file.data() + at + 4);
    const std::size_t length = load_le32(file.data() + at + 8);
    at += clip::kRecordHeader;
    if (file.size() - at < length) {
      error = "record cut short";
      return false;
    }
    const std::uint8_t* payload = file.data() + at;
    // Moved past the payload before it is decoded, so the `continue` for streams also lands on the
    // next header.
    at += length;
    const auto fixed = [&](std::size_t expected) {
      if (length != expected) {
        error = "record " + std::to_string(kind) + " of the wrong size";
        return false;
      }
      return true;
    };
    if (clip::stream_size(kind) != 0) {
      if (!apply_stream(regions, kind, payload, length, error)) {
        return false;
      }
      continue;
    }
    switch (kind) {
    case clip::kFrameStart: {
      if (!fixed(24)) {
        return false;
      }
      visitor.on_frame_start({u64_at(payload), u64_at(payload + 8), u64_at(payload + 16)}, regions);
      break;
    }
    case clip::kRenderer: {
      if (!fixed(4 * clip::kRendererWords)) {
        return false;
      }
      std::array<std::uint32_t, clip::kRendererWords> words{};
      for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = load_le32(payload + 4 * i);
      }
      visitor.on_line(argument, words, regions);
      break;
    }
    case clip::kFrameEnd: {
      if (!fixed(8 * clip::kFrameEndWords)) {
        return false;
      }
      std::array<std::uint64_t, clip::kFrameEndWords> words{};
      for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = u64_at(payload + 8 * i);
      }
      ++summary.frames;
      visitor.on_frame_end(words, regions);
      break;
    }
    case clip::kClipEnd:
      if (!fixed(16)) {
        return false;
      }
      // Taken as written; it is not compared with the frames counted here.
      summary.recorded = u64_at(payload);
      summary.stop_reason = u64_at(payload + 8);
      ended = true;
      break;
    default:
      error = "unknown record kind " + std::to_string(kind);
      return false;
    }
  }
  if (!ended) {
    error = "no end record";
    return false;
  }
  return true;
}

} // namespace velmora

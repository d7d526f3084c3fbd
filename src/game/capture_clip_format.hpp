#pragma once
// The video capture clip file ("clip-N.kestcap"), little-endian throughout:
// the magic, then records {kind u32, argument u32, length u32, payload}.
// Stream records (kinds 10 to 18) carry {offset u32, bytes} of one region,
// the whole region the first time it appears in a clip and afterwards each
// 256-byte block that changed, so that replaying the records in order
// rebuilds every region at every scanline.

#include <cstddef>
#include <cstdint>

namespace velmora::clip {

inline constexpr char kMagic[8] = {'K', 'E', 'S', 'T', 'C', 'A', 'P', '1'};
inline constexpr std::size_t kRecordHeader = 12;
inline constexpr std::size_t kBlock = 256;

enum Kind : std::uint32_t {
  kFrameStart = 1, // at scanline 0: frame number, reset count, host time in ns (3 x u64)
  kRenderer = 3,   // every scanline: 13 x u32 (DISPCNT, then BG2 and BG3 internal state)
  kFrameEnd = 4,   // after scanline 159: 9 x u64
  kIwram = 10,     // at scanline 0
  kEwram = 11,     // at scanline 0
  kVram = 12,      // every scanline
  kOam = 13,       // every scanline
  kPalette = 14,   // every scanline
  kIo = 15,        // every scanline: the display registers 0x00-0x5F
  kImage = 17,     // after scanline 159: the 240 x 160 RGB24 picture
  kCanvas = 18,    // after scanline 159: the 320 x 180 RGB24 canvas, when there is one
  kClipEnd = 255,  // last: complete frames, stop reason (2 x u64)
};

inline constexpr std::size_t kIwramBytes = 32768;
inline constexpr std::size_t kEwramBytes = 262144;
inline constexpr std::size_t kVramBytes = 98304;
inline constexpr std::size_t kOamBytes = 1024;
inline constexpr std::size_t kPaletteBytes = 1024;
inline constexpr std::size_t kIoBytes = 96;
inline constexpr std::size_t kImageBytes = 240 * 160 * 3;
inline constexpr std::size_t kCanvasBytes = 320 * 180 * 3;
inline constexpr std::size_t kRendererWords = 13;
inline constexpr std::size_t kFrameEndWords = 9;

// The size of the region a stream kind carries; 0 for other kinds.
constexpr std::size_t stream_size(std::uint32_t kind) {
  switch (kind) {
  case kIwram:
    return kIwramBytes;
  case kEwram:
    return kEwramBytes;
  case kVram:
    return kVramBytes;
  case kOam:
    return kOamBytes;
  case kPalette:
    return kPaletteBytes;
  case kIo:
    return kIoBytes;
  case kImage:
    return kImageBytes;
  case kCanvas:
    return kCanvasBytes;
  default:
    return 0;
  }
}

// Stream kinds 10..18 have a previous copy each (16 is unused).
inline constexpr std::uint32_t kFirstStream = 10;
inline constexpr std::size_t kStreamSlots = 9;

// Why a clip ended (the kind-255 record).
enum StopReason : std::uint32_t {
  kStopComplete = 0,   // 180 complete frames
  kStopToggle = 1,     // F11 while recording
  kStopSizeLimit = 2,  // 64 MiB reached
  kStopShutdown = 3,   // the program ends
  kStopReset = 4,      // the emulation was reset or a state loaded
  kStopOutOfOrder = 5, // scanlines out of order, or a frame's images missing
  kStopError = 6,      // an unexpected error (recording disabled)
};

inline constexpr std::uint32_t kFramesPerClip = 180;
inline constexpr std::uint32_t kClipsPerRun = 8;
inline constexpr std::size_t kSizeLimit = 0x4000000; // 64 MiB

} // namespace velmora::clip

// Capture clips as a crashed recorder, a disk or a hand may leave them: any
// bytes are replayed record by record. Whatever is accepted rebuilds only
// regions of their own sizes, the frame count the reader reports is the
// number of frame-end records it handed over, and a refusal says why.
//
// With TESSALY_FUZZ_WRITE_SEED=PATH the target writes a small clip of
// every record kind (the memories kept small: OAM, palette, registers) to
// PATH and exits, to seed the corpus.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "game/capture_clip_reader.hpp"

namespace {

using namespace velmora;

struct SizeChecker final : ClipVisitor {
  static void check(const ClipRegions& r) {
    const std::pair<const std::vector<std::uint8_t>*, std::uint32_t> regions[] = {
        {&r.iwram, clip::kIwram}, {&r.ewram, clip::kEwram},     {&r.vram, clip::kVram},
        {&r.oam, clip::kOam},     {&r.palette, clip::kPalette}, {&r.io, clip::kIo},
        {&r.image, clip::kImage}, {&r.canvas, clip::kCanvas}};
    for (const auto& [region, kind] : regions) {
      if (!region->empty() && region->size() != clip::stream_size(kind)) {
        std::abort();
      }
    }
  }
  void on_frame_start(const ClipFrameStart&, const ClipRegions& r) override { check(r); }
  void on_line(std::uint32_t, const std::array<std::uint32_t, clip::kRendererWords>&,
               const ClipRegions& r) override {
    check(r);
  }
  void on_frame_end(const std::array<std::uint64_t, clip::kFrameEndWords>&, const ClipRegions& r) override {
    check(r);
    ++frames;
  }
  std::uint64_t frames = 0;
};

void add(std::vector<std::uint8_t>& v, std::uint32_t kind, std::uint32_t argument,
         const std::vector<std::uint8_t>& payload) {
  for (const std::uint32_t word : {kind, argument, static_cast<std::uint32_t>(payload.size())}) {
    for (int i = 0; i < 4; ++i) {
      v.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
  }
  v.insert(v.end(), payload.begin(), payload.end());
}

std::vector<std::uint8_t> whole(std::size_t size, std::uint8_t fill) {
  std::vector<std::uint8_t> payload(4 + size, fill);
  payload[0] = payload[1] = payload[2] = payload[3] = 0;
  return payload;
}

int write_seed(const char* path) {
  std::vector<std::uint8_t> clip(clip::kMagic, clip::kMagic + 8);
  add(clip, clip::kFrameStart, 0, std::vector<std::uint8_t>(24, 1));
  for (std::uint32_t line = 0; line < 2; ++line) {
    if (line == 0) {
      add(clip, clip::kOam, line, whole(clip::kOamBytes, 2));
      add(clip, clip::kPalette, line, whole(clip::kPaletteBytes, 3));
      add(clip, clip::kIo, line, whole(clip::kIoBytes, 4));
    } else {
      add(clip, clip::kOam, line, {0, 1, 0, 0, 9, 9, 9});
      add(clip, clip::kIo, line, {0x50, 0, 0, 0, 7});
    }
    add(clip, clip::kRenderer, line, std::vector<std::uint8_t>(4 * clip::kRendererWords, 5));
  }
  add(clip, clip::kFrameEnd, 160, std::vector<std::uint8_t>(8 * clip::kFrameEndWords, 6));
  add(clip, clip::kClipEnd, 0, std::vector<std::uint8_t>(16, 0));
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(clip.data()), static_cast<std::streamsize>(clip.size()));
  return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    std::exit(write_seed(seed));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SizeChecker visitor;
  ClipSummary summary;
  std::string error;
  const bool read = read_capture_clip({data, size}, visitor, summary, error);
  if (summary.frames != visitor.frames || (!read && error.empty())) {
    std::abort(); // a refusal always says why
  }
  return 0;
}

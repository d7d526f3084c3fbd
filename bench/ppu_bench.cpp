// Nanoseconds per 160-line frame of the scanline renderer on a few typical
// scenes: two scrolling 16-colour text layers under 64 sprites, one rotated
// affine layer, a 15-bit bitmap, alpha blending inside a window, and two
// layers blended over the whole screen under 96 sprites.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gba/ppu_render.hpp"

namespace {

// Registers, VRAM, OAM and palette of one scene, filled from a fixed
// pseudo-random sequence so that every run draws the same picture.
class Scene {
public:
  Scene() {
    for (auto& b : vram_) {
      b = next_byte();
    }
    for (auto& b : palette_) {
      b = next_byte();
    }
    for (int n = 0; n < 128; ++n) {
      obj(n, 0x0200, 0, 0); // hidden
    }
  }

  void reg(std::uint32_t offset, std::uint16_t value) { put16(io_, offset, value); }
  void obj(int n, std::uint16_t a0, std::uint16_t a1, std::uint16_t a2) {
    const auto at = static_cast<std::uint32_t>(n) * 8;
    put16(oam_, at, a0);
    put16(oam_, at + 2, a1);
    put16(oam_, at + 4, a2);
  }
  void oam16(std::uint32_t offset, std::uint16_t value) { put16(oam_, offset, value); }
  // A text map at `block` whose entries use tiles 0-255, palettes 0-15 and
  // both flips.
  void text_map(std::uint32_t block) {
    for (std::uint32_t i = 0; i < 1024; ++i) {
      const auto entry = static_cast<std::uint16_t>((next_byte() | (next_byte() << 8)) & 0xFCFF);
      put16(vram_, block * 0x800 + 2 * i, entry);
    }
  }

  void render_frame(std::uint8_t* out) {
    const gba::ScanlineSources src{static_cast<std::uint16_t>(io_[0] | (io_[1] << 8)), io_.data(),
                                   vram_.data(), oam_.data(), palette_.data()};
    for (int line = 0; line < 160; ++line) {
      gba::render_scanline(out + line * 240 * 3, line, src);
    }
  }

private:
  static void put16(std::vector<std::uint8_t>& m, std::uint32_t offset, std::uint16_t value) {
    m[offset] = static_cast<std::uint8_t>(value);
    m[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  std::uint8_t next_byte() {
    seed_ = seed_ * 1664525u + 1013904223u;
    return static_cast<std::uint8_t>(seed_ >> 24);
  }

  std::uint32_t seed_ = 12345;
  std::vector<std::uint8_t> io_ = std::vector<std::uint8_t>(0x400);
  std::vector<std::uint8_t> vram_ = std::vector<std::uint8_t>(0x18000);
  std::vector<std::uint8_t> oam_ = std::vector<std::uint8_t>(0x400);
  std::vector<std::uint8_t> palette_ = std::vector<std::uint8_t>(0x400);
};

void run(benchmark::State& state, Scene& scene) {
  std::vector<std::uint8_t> frame(240 * 160 * 3);
  for (auto _ : state) {
    scene.render_frame(frame.data());
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// 64 sprites of 16 x 16 (some flipped, some 8 x 32) spread over the screen.
void add_sprites(Scene& scene) {
  for (int n = 0; n < 64; ++n) {
    const auto y = static_cast<std::uint16_t>((n * 37) % 160);
    const auto x = static_cast<std::uint16_t>((n * 53) % 240);
    const std::uint16_t shape = n % 4 == 3 ? 0x8000 : 0x0000;
    const std::uint16_t size = n % 4 == 3 ? 0x8000 : 0x4000;
    const std::uint16_t flips = static_cast<std::uint16_t>((n % 3) << 12);
    scene.obj(n, static_cast<std::uint16_t>(shape | y), static_cast<std::uint16_t>(size | flips | x),
              static_cast<std::uint16_t>(((n % 4) << 10) | (n % 16) << 12 | (n * 4)));
  }
}

void BM_TwoTextLayersAndSprites(benchmark::State& state) {
  Scene scene;
  scene.reg(0x000, 0x1340);        // mode 0, BG0, BG1, OBJ, 1-D mapping
  scene.reg(0x008, 0x0800);        // BG0: map block 8
  scene.reg(0x00A, 0x0901 | 0x04); // BG1: map block 9, char block 1, priority 1
  scene.reg(0x010, 13);            // scrolled by amounts that are not multiples of 8
  scene.reg(0x012, 5);
  scene.reg(0x014, 203);
  scene.reg(0x016, 77);
  scene.text_map(8);
  scene.text_map(9);
  add_sprites(scene);
  run(state, scene);
}
BENCHMARK(BM_TwoTextLayersAndSprites);

void BM_RotatedAffineLayer(benchmark::State& state) {
  Scene scene;
  scene.reg(0x000, 0x0402);          // mode 2, BG2
  scene.reg(0x00C, 0x4000 | 0x1000); // 256 x 256, map block 16, no wrap
  scene.reg(0x020, 0x00DD);          // about 30 degrees, slightly enlarged
  scene.reg(0x022, 0xFF80);
  scene.reg(0x024, 0x0080);
  scene.reg(0x026, 0x00DD);
  scene.reg(0x028, 0x1000);
  scene.reg(0x02C, 0x0800);
  run(state, scene);
}
BENCHMARK(BM_RotatedAffineLayer);

void BM_BitmapMode3(benchmark::State& state) {
  Scene scene;
  scene.reg(0x000, 0x0403); // mode 3, BG2
  scene.reg(0x020, 0x0100);
  scene.reg(0x026, 0x0100);
  run(state, scene);
}
BENCHMARK(BM_BitmapMode3);

void BM_AlphaBlendInWindow(benchmark::State& state) {
  Scene scene;
  scene.reg(0x000, 0x3340);        // BG0, BG1, OBJ, window 0
  scene.reg(0x008, 0x0800);        // BG0 over BG1
  scene.reg(0x00A, 0x0901 | 0x04); // BG1: priority 1
  scene.reg(0x010, 3);
  scene.reg(0x014, 100);
  scene.text_map(8);
  scene.text_map(9);
  add_sprites(scene);
  scene.reg(0x040, (40 << 8) | 200); // window 0: x 40-199, lines 20-139
  scene.reg(0x044, (20 << 8) | 140);
  scene.reg(0x048, 0x003F); // inside: everything with effects
  scene.reg(0x04A, 0x0013); // outside: BG0, BG1 and OBJ, no effects
  scene.reg(0x050, 0x0241); // BG0 over BG1, alpha
  scene.reg(0x052, 0x0A06);
  run(state, scene);
}
BENCHMARK(BM_AlphaBlendInWindow);

// Two text layers blended over the whole screen under 96 sprites, a quarter
// of them semi-transparent: the layered composition on every line.
void BM_BlendedLayersAndManySprites(benchmark::State& state) {
  Scene scene;
  scene.reg(0x000, 0x1340);        // mode 0, BG0, BG1, OBJ, 1-D mapping
  scene.reg(0x008, 0x0800);        // BG0 over BG1
  scene.reg(0x00A, 0x0901 | 0x04); // BG1: priority 1
  scene.reg(0x010, 13);
  scene.reg(0x014, 203);
  scene.text_map(8);
  scene.text_map(9);
  for (int n = 0; n < 96; ++n) {
    const auto y = static_cast<std::uint16_t>((n * 29) % 160);
    const auto x = static_cast<std::uint16_t>((n * 71) % 240);
    const std::uint16_t semi = n % 4 == 0 ? 0x0400 : 0;
    const std::uint16_t colors256 = n % 3 == 0 ? 0x2000 : 0;
    const std::uint16_t flips = static_cast<std::uint16_t>((n % 4) << 12);
    scene.obj(n, static_cast<std::uint16_t>(semi | colors256 | y),
              static_cast<std::uint16_t>(0x4000 | flips | x),
              static_cast<std::uint16_t>(((n % 4) << 10) | (n % 16) << 12 | (n * 8)));
  }
  scene.reg(0x050, 0x3E41); // BG0 first target, every other layer second, alpha
  scene.reg(0x052, 0x0A06);
  run(state, scene);
}
BENCHMARK(BM_BlendedLayersAndManySprites);

} // namespace

BENCHMARK_MAIN();

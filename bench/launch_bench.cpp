// Start-up costs that scale with the ROM: digests, the save-signature scan
// and the still-image encoders.

#include <benchmark/benchmark.h>

#include <vector>

#include "launch/image_writers.hpp"
#include "launch/rom_header.hpp"
#include "support/digest.hpp"

namespace {

// Builds a 16 MiB image of generated bytes and times the digests and the header check on it, then
// times PNG encoding of one small frame. Inputs are made before the timed loops, and results pass
// through DoNotOptimize so that the compiler cannot drop the work. The ROM benchmarks report
// throughput over the whole image.
std::vector<std::uint8_t> rom_image() {
  std::vector<std::uint8_t> rom(16 * 1024 * 1024);
  for (std::size_t i = 0; i < rom.size(); ++i) {
    // Keeps bits 24 to 31 of the product: index 1 gives 0x9E, index 2 gives 0x3C.
    rom[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  }
  return rom;
}

void BM_Sha1Rom(benchmark::State& state) {
  const auto rom = rom_image();
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::sha1(rom));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.size()));
}
BENCHMARK(BM_Sha1Rom)->Unit(benchmark::kMillisecond);

void BM_Crc32Rom(benchmark::State& state) {
  const auto rom = rom_image();
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::crc32(rom));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.size()));
}
BENCHMARK(BM_Crc32Rom)->Unit(benchmark::kMillisecond);

void BM_RomHeaderScan(benchmark::State& state) {
  const auto rom = rom_image();
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::validate_rom_header(rom.data(), rom.size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rom.size()));
}
BENCHMARK(BM_RomHeaderScan)->Unit(benchmark::kMillisecond);

void BM_EncodePngFrame(benchmark::State& state) {
  // 115,200 equal bytes make one flat colour, so the time is for a uniform picture.
  const std::vector<std::uint8_t> rgb(240 * 160 * 3, 0x5A);
  for (auto _ : state) {
    benchmark::DoNotOptimize(velmora::encode_png(rgb.data(), 240, 160));
  }
}
BENCHMARK(BM_EncodePngFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

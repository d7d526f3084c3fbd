// Our driver-layout ROM on the machine: its state read back, and the shadow
// mixer verifying against the stream it plays, standing in for it, and
// giving up once the records no longer match the stream.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "captured_output.hpp"
#include "gba/mp2k_driver.hpp"
#include "gba/shadow_mixer.hpp"
#include "mp2k_stream.hpp"
#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kSoundInfo = 0x03000400;
constexpr std::uint32_t kChannel0 = kSoundInfo + 0x50;
constexpr std::uint64_t kFrameCycles = 16'777'216 / 60;

class Mp2kRom : public ::testing::Test {
protected:
  std::vector<std::uint8_t> rom{std::begin(mp2k_stream), std::end(mp2k_stream)};

  // Runs `frames` sixtieths of a second, keeping the samples made; stops
  // early when `stop` says so.
  static void run(
      test::TestMachine& m, int frames, std::vector<std::int16_t>& samples,
      const std::function<bool()>& stop = [] { return false; }) {
    std::int16_t buffer[2048];
    for (int f = 0; f < frames && !stop(); ++f) {
      const std::uint64_t end = g_runtime_clock.cycles_elapsed + kFrameCycles;
      ASSERT_TRUE(m.run_until([&] { return g_runtime_clock.cycles_elapsed >= end; }, 5'000'000));
      std::size_t n;
      while ((n = m.bus->apu.drain(buffer, std::size(buffer))) > 0) {
        samples.insert(samples.end(), buffer, buffer + n);
      }
    }
  }

  static double mean_abs(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
      sum += std::abs(s[i]);
    }
    return sum / static_cast<double>(to - from);
  }
};

TEST_F(Mp2kRom, InspectionReadsTheLiveRecords) {
  test::TestMachine m{rom, minimal_bios_image()};
  ASSERT_TRUE(m.run_until([&] { return m.word(gba::kSoundInfoPointer) == kSoundInfo; }, 1'000'000));
  std::vector<std::int16_t> samples;
  run(m, 2, samples);
  const std::uint32_t wave = m.word(kChannel0 + 36);
  ASSERT_EQ(wave >> 24, 0x08u);
  char channel0[400];
  std::snprintf(channel0, sizeof channel0,
                "{\"ch\":0,\"active\":true,\"status\":1,\"type\":0,\"vol_r\":255,\"vol_l\":0,\"env\":255,"
                "\"count\":8192,\"freq\":65536,\"wav\":%u,\"wav_region_ok\":true,\"wav_hdr_ok\":true,"
                "\"wav_size\":8192,\"wav_loop\":0,\"loop\":true,\"corrupt\":false}",
                wave);
  const std::string json = gba::mp2k_inspect(*m.bus);
  EXPECT_EQ(json.rfind(std::string("{\"ok\":true,\"sound_info\":50332672,\"ident\":1752395092,\"live\":true,"
                                   "\"master_vol\":15,\"reverb\":0,\"max_chans\":4,\"pcm_freq\":32768,"
                                   "\"spv\":548,\"channels\":[") +
                           channel0,
                       0),
            0u)
      << json;
  EXPECT_NE(json.find("{\"ch\":1,\"active\":true,\"status\":1,\"type\":16,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"ch\":3,\"active\":false,"), std::string::npos) << json;
  EXPECT_TRUE(json.ends_with("}],\"any_corrupt\":false}")) << json;
}

TEST_F(Mp2kRom, ShadowVerifiesStandsInAndDegradesOnDivergence) {
  // The hardware mix alone, for comparison.
  std::vector<std::int16_t> hardware;
  {
    test::TestMachine m{rom, minimal_bios_image()};
    run(m, 180, hardware);
  }

  test::TestMachine m{rom, minimal_bios_image()};
  const auto armed = test::capture_output(
      [&] { return gba::arm_shadow(*m.bus, gba::find_mp2k(rom.data(), rom.size()), true) ? 1 : 0; });
  ASSERT_EQ(armed.result, 1);
  EXPECT_EQ(
      armed.out,
      "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
  const gba::ShadowMixer& shadow = *m.bus->apu.shadow();

  std::vector<std::int16_t> mixed;
  run(m, 180, mixed, [&] { return shadow.tracker.verified; });
  ASSERT_TRUE(shadow.tracker.verified)
      << "correlation " << shadow.tracker.last.correlation << " ratio " << shadow.tracker.last.ratio;
  const std::size_t verified_at = mixed.size();
  run(m, 180, mixed, [&] { return mixed.size() >= hardware.size(); });
  const std::size_t end = std::min(mixed.size(), hardware.size());
  ASSERT_GT(end, verified_at + 8192);

  // Unverified, the hardware mix goes out untouched.
  for (std::size_t i = 0; i + 600 < verified_at; ++i) {
    ASSERT_EQ(mixed[i], hardware[i]) << "sample " << i;
  }
  // The shadow matched the stream by shape and level, leaving alone the
  // type-4 copy and the tone channel that point at the same wave.
  EXPECT_GE(shadow.tracker.last.correlation, 0.7);
  EXPECT_NEAR(shadow.tracker.last.ratio, 1.0, 0.05);
  EXPECT_EQ(shadow.unsupported_channels, 1u);
  // Verified, the re-mix replaces FIFO A through its volume and routing, at
  // the stream's own level (the channel plays at volume 254/256).
  const double expected_level = 254.0 / 256;
  EXPECT_NEAR(mean_abs(mixed, verified_at + 600, end) / mean_abs(hardware, verified_at + 600, end),
              expected_level, 0.1 * expected_level);

  // The records now point channel 0 at a steady quiet wave; the stream
  // keeps playing the steps.
  const std::uint32_t staircase = m.word(kChannel0 + 36);
  const std::uint32_t flat = staircase + 16 + 8192 + 64;
  ASSERT_EQ(m.word(flat + 12), 1024u);
  m.bus->write32(kChannel0 + 36, flat);
  std::vector<std::int16_t> after;
  const auto degraded = test::capture_output([&] {
    run(m, 600, after, [&] { return !shadow.tracker.verified; });
    return 0;
  });
  EXPECT_FALSE(shadow.tracker.verified);
  EXPECT_EQ(shadow.tracker.degradations, 1u);
  EXPECT_EQ(shadow.tracker.required, 2);
  EXPECT_EQ(degraded.err, "[audio] MP2K shadow DEGRADED: " + shadow.tracker.reason + "\n");
  EXPECT_EQ(shadow.tracker.reason.rfind("shadow/canon correlation ", 0), 0u);
}

} // namespace
} // namespace velmora

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gba/gba_apu.hpp"

namespace gba {
namespace {

class ApuTest : public ::testing::Test {
protected:
  // Sound on, full PSG volume on both sides, every channel routed to both.
  void SetUp() override {
    apu.write8(0x84, 0x80);
    apu.write8(0x80, 0x77);
    apu.write8(0x81, 0xFF);
    apu.write8(0x82, 0x02);
  }

  // Runs `cycles` in blocks and returns the samples produced.
  std::vector<std::int16_t> run(std::uint64_t cycles) {
    std::vector<std::int16_t> out;
    std::int16_t buffer[4096];
    while (cycles > 0) {
      const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(cycles, 1024));
      apu.advance(step);
      cycles -= step;
      const std::size_t n = apu.drain(buffer, std::size(buffer));
      out.insert(out.end(), buffer, buffer + n);
    }
    return out;
  }

  // Square 1 at full constant volume: 131072 / (2048 - frequency) Hz.
  void square1(int duty, std::uint16_t frequency, std::uint8_t envelope = 0xF0,
               std::uint8_t trigger_bits = 0x80) {
    apu.write8(0x62, static_cast<std::uint8_t>(duty << 6));
    apu.write8(0x63, envelope);
    apu.write8(0x64, static_cast<std::uint8_t>(frequency));
    apu.write8(0x65, static_cast<std::uint8_t>(trigger_bits | (frequency >> 8)));
  }

  static int rising_edges(const std::vector<std::int16_t>& s) {
    int edges = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
      edges += (s[i - 1] < 0 && s[i] > 0) ? 1 : 0;
    }
    return edges;
  }

  static constexpr std::uint64_t kSecond = 16'777'216;
  static constexpr int kFullPsg = 15 * 600; // one channel at volume 15

  GbaApu apu;
};

TEST_F(ApuTest, RateFollowsSoundbias) {
  EXPECT_EQ(apu.sample_rate(), 32768u);
  EXPECT_EQ(run(1024).size(), 2u);
  apu.write16(0x88, 0x4200);
  EXPECT_EQ(apu.sample_rate(), 65536u);
  EXPECT_EQ(run(1024).size(), 4u);
  apu.write16(0x88, 0xC200);
  EXPECT_EQ(apu.sample_rate(), 262144u);
  EXPECT_EQ(run(1024).size(), 16u);
}

TEST_F(ApuTest, SquareFrequencyAndDutyFromRegisters) {
  const double duty_share[4] = {0.125, 0.25, 0.5, 0.75};
  for (int duty = 0; duty < 4; ++duty) {
    square1(duty, 1792); // 512 Hz
    const auto s = run(kSecond);
    ASSERT_EQ(s.size(), 32768u);
    EXPECT_NEAR(rising_edges(s), 512, 1) << "duty " << duty;
    const auto high = std::count(s.begin(), s.end(), kFullPsg);
    EXPECT_NEAR(static_cast<double>(high) / s.size(), duty_share[duty], 0.01) << "duty " << duty;
    EXPECT_EQ(high + std::count(s.begin(), s.end(), -kFullPsg), 32768) << "only +-volume";
  }
  square1(2, 2016); // 4096 Hz
  EXPECT_NEAR(rising_edges(run(kSecond)), 4096, 1);
}

TEST_F(ApuTest, EnvelopeStepsEverySixtyFourthOfASecond) {
  square1(2, 1792, 0xF1); // volume 15, down, step time 1: 512 samples a step
  const auto s = run(kSecond / 2);
  EXPECT_EQ(std::abs(s[510]), kFullPsg);
  EXPECT_EQ(std::abs(s[511]), 14 * 600);
  EXPECT_EQ(std::abs(s[512 * 15 - 2]), 600);
  EXPECT_EQ(s[512 * 15 - 1], 0);
  EXPECT_EQ(s.back(), 0);

  square1(2, 1792, 0x08); // initial 0 going up: on, silent until the envelope rises
  EXPECT_EQ(run(4096).front(), 0);
  square1(2, 1792, 0x00); // initial 0 going down: the channel stays off
  EXPECT_FALSE(apu.square(0).enabled);
}

TEST_F(ApuTest, LengthCounterEndsTheTone) {
  apu.write8(0x62, 0x80 | 63); // length 64 - 63 = 1: one 1/256 s step
  apu.write8(0x63, 0xF0);
  apu.write8(0x64, 0x00);
  apu.write8(0x65, 0xC7); // restart with length enabled
  const auto s = run(kSecond / 64);
  EXPECT_NE(s[126], 0);
  EXPECT_EQ(s[127], 0);
  EXPECT_FALSE(apu.square(0).enabled);
}

TEST_F(ApuTest, SweepOverflowDisablesSquareOne) {
  apu.write8(0x60, 0x11); // shift 1, increase, time 1 (1/128 s)
  square1(2, 2000);       // 2000 + 1000 >= 2048 at the first step
  const auto s = run(kSecond / 64);
  EXPECT_NE(s[254], 0);
  EXPECT_EQ(s[255], 0);
  EXPECT_FALSE(apu.square(0).enabled);

  apu.write8(0x60, 0x19); // decrease by frequency >> 1 every step
  square1(2, 1024);
  run(kSecond / 128);
  EXPECT_EQ(apu.square(0).frequency, 512);
}

TEST_F(ApuTest, WaveVolumeCodes) {
  apu.write8(0x70, 0x00); // bank 0 plays, so the CPU writes bank 1
  for (std::uint32_t i = 0; i < 16; ++i) {
    apu.write8(0x90 + i, 0xFF); // nibble 15: +15 before the volume code
  }
  apu.write8(0x70, 0xC0); // DAC on, playing bank 1
  struct Case {
    std::uint8_t nr32;
    int expected;
  };
  const Case cases[] = {{0x00, 0}, {0x20, 15 * 600}, {0x40, 7 * 600}, {0x60, 3 * 600}, {0x80, 11 * 600}};
  for (const Case& c : cases) {
    apu.write8(0x73, c.nr32);
    apu.write8(0x74, 0x00);
    apu.write8(0x75, 0x87);
    const auto s = run(1024);
    EXPECT_EQ(s[0], c.expected) << "NR32 " << int{c.nr32};
  }
  apu.write8(0x70, 0x40); // DAC off silences the channel
  EXPECT_FALSE(apu.wave().enabled);
}

TEST_F(ApuTest, NoiseLfsrPeriods) {
  const auto output = [&](std::uint8_t mode) {
    apu.write8(0x79, 0xF0);
    apu.write8(0x7C, mode); // divisor 8, shift 0: 32 cycles, 16 steps a sample
    apu.write8(0x7D, 0x80);
    return run(1024 * 40'000);
  };
  // 7-bit mode repeats every 127 steps, so every 127 samples here.
  auto s = output(0x08);
  ASSERT_GT(s.size(), 1000u);
  for (std::size_t i = 0; i + 127 < 1000; ++i) {
    ASSERT_EQ(s[i], s[i + 127]) << i;
  }
  // The 15-bit register repeats only after 32767 steps.
  s = output(0x00);
  bool differs = false;
  for (std::size_t i = 0; i + 127 < 1000; ++i) {
    differs |= s[i] != s[i + 127];
  }
  EXPECT_TRUE(differs);
  for (std::size_t i = 0; i + 32767 < s.size(); ++i) {
    ASSERT_EQ(s[i], s[i + 32767]) << i;
  }
}

class DirectSoundTest : public ApuTest {
protected:
  void SetUp() override {
    ApuTest::SetUp();
    apu.write8(0x81, 0x00); // no PSG
    apu.write8(0x82, 0x04); // FIFO A at 100 %
    apu.write8(0x83, 0x03); // FIFO A both sides, timer 0
  }
  static std::uint32_t splat(std::uint8_t byte) { return 0x01010101u * byte; }
  // FIFO A at 100 % on both sides: sample x 4 x 48.
  static std::int16_t level(int sample) { return static_cast<std::int16_t>(sample * 4 * 48); }
};

TEST_F(DirectSoundTest, OverfullFifoKeepsTheLastEightWords) {
  for (std::uint8_t i = 1; i <= 9; ++i) {
    apu.write32(0xA0, splat(i));
  }
  EXPECT_EQ(apu.fifo_words(0), 8u);
  apu.on_timer_overflow(0);
  EXPECT_EQ(run(1024).front(), level(2)); // word 1 was lost
  apu.write8(0xA0, 0x55);                 // byte and halfword writes do nothing
  apu.write16(0xA0, 0x5555);
  EXPECT_EQ(apu.fifo_words(0), 7u);
}

TEST_F(DirectSoundTest, APopMidBlockPlaysFromTheNextSlot) {
  apu.write16(0x88, 0x4200); // 4 slots a block
  apu.write32(0xA0, 0x44332211);
  apu.advance(512); // half the block gone: slots 2 and 3 remain
  apu.on_timer_overflow(0);
  apu.on_timer_overflow(1); // timer 1 does not clock FIFO A
  auto s = run(512);
  EXPECT_EQ(s, (std::vector<std::int16_t>{0, 0, level(0x11), level(0x11)}));
  apu.on_timer_overflow(0); // start of a block: the whole block
  s = run(1024);
  EXPECT_EQ(s, (std::vector<std::int16_t>{level(0x22), level(0x22), level(0x22), level(0x22)}));
}

TEST_F(DirectSoundTest, FifoTraceRecordsEachPop) {
  apu.set_fifo_trace(true);
  apu.write8(0x83, 0x43); // FIFO B on timer 1
  apu.write32(0xA0, 0x000000F0);
  apu.advance(700); // 324 cycles left in the block: the last slot only
  apu.on_timer_overflow(0);
  apu.on_timer_overflow(0);
  const auto trace = apu.fifo_trace();
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[0].cycles_left, 324u);
  EXPECT_EQ(trace[0].first_slot, 1u);
  EXPECT_EQ(trace[0].slots, 2u);
  EXPECT_EQ(trace[0].words_left, 0u);
  EXPECT_EQ(trace[0].bytes_left, 3u);
  EXPECT_EQ(trace[0].sample, -16);
  EXPECT_EQ(trace[1].sample, 0);
  EXPECT_EQ(trace[1].bytes_left, 2u);
}

TEST_F(DirectSoundTest, MasterDisableSilencesEverything) {
  apu.write8(0x81, 0x11);
  square1(2, 1792);
  apu.write32(0xA0, splat(0x20));
  apu.on_timer_overflow(0);
  EXPECT_NE(run(1024)[0], 0);
  apu.write8(0x84, 0x00);
  EXPECT_FALSE(apu.square(0).enabled);
  EXPECT_EQ(run(4096), std::vector<std::int16_t>(8, 0));
  apu.write8(0x84, 0x80); // Direct Sound again; the square needs a restart
  EXPECT_EQ(run(1024)[0], level(0x20));
}

TEST_F(ApuTest, RegisterWritesTakeEffectFromTheNextSample) {
  square1(2, 1792);
  apu.advance(512); // the first sample's time has passed
  apu.write8(0x84, 0x00);
  const auto s = run(512);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(std::abs(s[0]), kFullPsg);
  EXPECT_EQ(s[1], 0);
}

TEST_F(ApuTest, FullOutputRingDropsTheOldestSamples) {
  square1(2, 1792);
  for (std::size_t i = 0; i < GbaApu::kOutputRing / 2 + 10; ++i) {
    apu.advance(1024);
  }
  apu.write8(0x84, 0x00);
  apu.advance(1024); // the newest two samples are silent
  std::vector<std::int16_t> out(GbaApu::kOutputRing + 100);
  ASSERT_EQ(apu.drain(out.data(), out.size()), GbaApu::kOutputRing);
  EXPECT_EQ(out[GbaApu::kOutputRing - 1], 0);
  EXPECT_NE(out[GbaApu::kOutputRing - 3], 0);
}

TEST_F(DirectSoundTest, SnapshotRecordLayoutAndRoundTrip) {
  apu.write8(0x60, 0x2B);
  square1(3, 0x5A5);
  apu.write8(0x6C, 0x34); // square 2 frequency low byte
  apu.write32(0xA0, 0xCAFEF00D);
  apu.write32(0xA4, 0x12345678);
  apu.write8(0x83, 0x43); // FIFO B on timer 1: not popped below
  apu.on_timer_overflow(0);
  apu.advance(300);
  std::vector<std::uint8_t> bytes;
  apu.serialize(bytes);
  const std::size_t ring = GbaApu::kOutputRing * 2;
  EXPECT_EQ(bytes.size(), 36u + 28u + 8u + 60u + 60u + 8u + 2u + 4u + 4u + 4u + ring + 24u + 32u + 4u);
  const auto u16_at = [&](std::size_t at) { return bytes[at] | (bytes[at + 1] << 8); };
  const auto u32_at = [&](std::size_t at) {
    return static_cast<std::uint32_t>(u16_at(at) | (u16_at(at + 2) << 16));
  };
  EXPECT_EQ(u16_at(8), 0x5A5);         // square 1 frequency
  EXPECT_EQ(bytes[28], 3u);            // square 1 sweep shift, after its first 28 bytes
  EXPECT_EQ(bytes[30], 2u);            // sweep time
  EXPECT_EQ(u16_at(36 + 8), 0x34);     // square 2 frequency
  EXPECT_EQ(bytes[64], 1u);            // master enable
  EXPECT_EQ(u32_at(72), 0xCAFEF00Du);  // FIFO A word 0
  EXPECT_EQ(bytes[72 + 34], 0u);       // FIFO A count after the pop
  EXPECT_EQ(u32_at(132), 0x12345678u); // FIFO B word 0
  EXPECT_EQ(bytes[132 + 34], 1u);      // FIFO B count
  EXPECT_EQ(bytes[192], 1u);           // FIFO A left
  EXPECT_EQ(u16_at(200), 0x0200);      // SOUNDBIAS
  EXPECT_EQ(u32_at(206), 300u);        // accumulator

  GbaApu copy;
  copy.deserialize(bytes);
  std::vector<std::uint8_t> again;
  copy.serialize(again);
  EXPECT_EQ(again, bytes);
  EXPECT_FALSE(copy.noise().enabled);
  EXPECT_EQ(copy.wave().length, 256);
}

} // namespace
} // namespace gba

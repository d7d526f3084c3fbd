// The shadow mixer over driver records laid out in plain memory: what it
// mixes, how (samples, loops, compression, envelopes, gains, held samples,
// reverb), and how the sound unit uses it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "captured_output.hpp"
#include "gba/gba_apu.hpp"
#include "gba/gba_bus.hpp"
#include "gba/shadow_mixer.hpp"

namespace gba {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offset 0x1000 of the IWRAM array. The channel records begin 0x50 bytes further on and take 64
// bytes each, so those used here stay inside it.
constexpr std::uint32_t kInfo = 0x03001000;
constexpr std::uint32_t kWave = 0x08000100;
// The steps truncate: 255 x (15 + 1) / 16 = 255, then (255 x 255) >> 8 = 254, and the result is
// divided by 256.
constexpr float kFullGain = 254.0f / 256.0f; // envelope 255, master 15, volume 255

class ShadowMixerTest : public ::testing::Test {
protected:
  // Also called by hand between the cases of one test. It restores only these driver fields, so
  // records and wave headers have to be rewritten separately.
  void SetUp() override {
    set32(kSoundInfoPointer, kInfo);
    set32(kInfo, kSoundInfoLive);
    set8(kInfo + 6, 4);       // channels
    set8(kInfo + 7, 15);      // master volume
    set8(kInfo + 11, 1);      // rate code
    set32(kInfo + 20, 65536); // PCM frequency: a held sample per output sample
  }

  static void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }
  // Turns a guest address into a pointer into the fixture's arrays. IWRAM and EWRAM offsets are
  // masked, the ROM offset is not and must stay below the array's size. Addresses of other
  // regions, such as VRAM, would land in IWRAM here, so tests only store them as values.
  std::uint8_t* at(std::uint32_t address) {
    if (address >= 0x08000000) {
      return rom.data() + (address - 0x08000000);
    }
    return address >= 0x03000000 ? iwram.data() + (address & 0x7FFF) : ewram.data() + (address & 0x3FFFF);
  }
  void set8(std::uint32_t address, std::uint8_t v) { *at(address) = v; }
  // Writes the low byte first, as guest memory holds it, whatever the host's byte order.
  void set32(std::uint32_t address, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      at(address)[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
  }

  // A wave header and its data.
  void wave(std::uint32_t address, const std::vector<std::int8_t>& samples, bool loop = true,
            std::uint32_t loop_start = 0, std::uint32_t size = 0) {
    set32(address, loop ? 0xC0000000 : 0);
    set32(address + 8, loop_start);
    // A size of 0 here means the number of samples. A header that really claims 0 must be written
    // afterwards with set32, as the "header size 0" case does.
    set32(address + 12, size != 0 ? size : static_cast<std::uint32_t>(samples.size()));
    std::memcpy(at(address + 16), samples.data(), samples.size());
  }

  std::uint32_t record(int ch) const { return kInfo + 0x50 + 64 * static_cast<std::uint32_t>(ch); }

  // A PCM channel sustaining at full envelope, right side only.
  void channel(int ch, std::uint32_t frequency = 65536, std::uint32_t wave_address = kWave) {
    const std::uint32_t rec = record(ch);
    // Status 1 is the sustain phase: the envelope is the same at both ends of the frame, so the
    // gain does not ramp and one factor fits all samples.
    set8(rec, 0x01);
    set8(rec + 1, 0);
    set8(rec + 2, 255);
    // With the left volume at 0, whatever appears on the left can only come from the reverb.
    set8(rec + 3, 0);
    set8(rec + 9, 255);
    set32(rec + 32, frequency);
    set32(rec + 36, wave_address);
  }

  // The mixer reads the fixture's arrays at each sync rather than a copy, so a test can change a
  // record after creating it. The arrays must stay alive and keep their size while it is in use.
  std::unique_ptr<ShadowMixer> mixer() {
    const Mp2kDetection found{0, 0x03000C00};
    return make_shadow_mixer(std::span<const Mp2kDetection>(&found, 1), Mp2kMemory{rom, ewram, iwram}, 512);
  }

  // Syncs, then mixes `n` samples; returns the right outputs.
  std::vector<float> right(ShadowMixer& m, int n) {
    // One sync for the whole call: a second call stands for the next driver frame and picks up
    // record changes, while a longer call goes on with the same records.
    shadow_sync(m, 0);
    std::vector<float> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(shadow_sample(m, 0, 0).right);
    }
    return out;
  }

  // The 8-bit sample is scaled to -1..1, then by the gain and the output factor 0.25. At full
  // gain, sample 64 gives 0.9921875 x 0.5 x 0.25, about 0.124.
  static float expected(float gain, double sample) {
    return static_cast<float>(gain * (sample / 128.0) * 0.25);
  }

  // Kept small so that a wave can run over the ROM's end: data at offset 0x110 with a claimed size
  // of 0x1000 does.
  Bytes rom = Bytes(0x1000, 0);
  Bytes ewram = Bytes(kEwramSize, 0);
  Bytes iwram = Bytes(kIwramSize, 0);
};

TEST_F(ShadowMixerTest, PlaysTheWaveAtItsStep) {
  const std::vector<std::int8_t> w = {0, 32, 64, -64, -128, 127, 16, -16};
  wave(kWave, w);
  struct Case {
    std::uint32_t frequency;
    std::vector<double> positions;
  };
  // The position moves by frequency / 65536 per output sample. 65536 x 7 / 2 is a step of 3.5: 0,
  // 3.5, 7, then 10.5, which wraps by the 8 samples to 2.5.
  const Case cases[] = {
      {65536, {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
      {32768, {0, 0.5, 1, 1.5, 2, 2.5}},
      {65536 * 3, {0, 3, 6, 1, 4}},
      {65536 * 7 / 2, {0, 3.5, 7, 2.5}},
  };
  const auto value_at = [&](double p) {
    // Truncation picks the left neighbour and the fraction weighs in the next one. Position 3.5
    // lies between -64 and -128 and gives -96.
    const auto i = static_cast<std::size_t>(p);
    const double next = w[(i + 1) % w.size()]; // looping: after the end comes the loop start
    return w[i] + (next - w[i]) * (p - i);
  };
  for (const Case& c : cases) {
    channel(0, c.frequency);
    // A new mixer for each case, because the play position lives in the mixer and not in the
    // driver's record.
    auto m = mixer();
    const std::vector<float> out = right(*m, static_cast<int>(c.positions.size()));
    for (std::size_t k = 0; k < c.positions.size(); ++k) {
      EXPECT_FLOAT_EQ(out[k], expected(kFullGain, value_at(c.positions[k])))
          << "frequency " << c.frequency << " sample " << k;
    }
  }
}

TEST_F(ShadowMixerTest, LoopsFromTheLoopStartAndOneShotsEnd) {
  // Loop start 2 makes 30 follow 40, so the first two samples are heard once only.
  wave(kWave, {10, 20, 30, 40}, true, 2);
  channel(0);
  auto m = mixer();
  const std::vector<double> looped = {10, 20, 30, 40, 30, 40, 30};
  std::vector<float> out = right(*m, 7);
  for (std::size_t k = 0; k < looped.size(); ++k) {
    EXPECT_FLOAT_EQ(out[k], expected(kFullGain, looped[k])) << k;
  }

  wave(kWave, {10, 20, 30, 40}, false);
  m = mixer();
  out = right(*m, 6);
  // The last sample is still played in full. The position reaches the size one output sample
  // later, and that ends the channel.
  EXPECT_FLOAT_EQ(out[3], expected(kFullGain, 40));
  EXPECT_EQ(out[4], 0.0f);
  EXPECT_EQ(out[5], 0.0f);
  EXPECT_FALSE(m->channels[0].active);
  // The driver's record still plays (releasing): the next frame does not
  // replay the wave; a start does.
  EXPECT_EQ(right(*m, 2), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_FALSE(m->channels[0].active);
  // The record differs from before only in bit 6. The position of 1 after one mixed sample shows a
  // restart at 0, since the step is 1.
  set8(record(0), 0x41); // the start bit
  right(*m, 1);
  EXPECT_TRUE(m->channels[0].active);
  EXPECT_EQ(m->channels[0].position, 1.0) << "from the first sample again";
}

TEST_F(ShadowMixerTest, CompressedBlocksAddTheDeltas) {
  // Block 0: 120, then +49 (wraps to -87), -64 (105), -1 (104), then
  // nothing more; block 1 starts again at -100, then +1.
  Bytes data(37, 0);
  // The first byte of a block is a plain signed sample. The following bytes hold two 4-bit delta
  // codes each, and sums wrap at 8 bits: 120 + 49 = 169, which is -87.
  data[0] = 120;
  // Sample 1 takes its code from the low half of this byte; code 7 adds 49.
  data[1] = 0x07;
  // From here the high half comes first: 8 is -64 for sample 2, F is -1 for sample 3.
  data[2] = 0x8F;
  // A block is 33 bytes for 64 samples, so byte 33 is sample 64. It replaces the running value
  // instead of adding to it: 0x9C is -100.
  data[33] = 0x9C;
  data[34] = 0x01;
  set32(kWave, 0xC0000000);
  set32(kWave + 12, 70);
  std::memcpy(at(kWave + 16), data.data(), data.size());
  channel(0);
  set8(record(0) + 1, 0x20);
  auto m = mixer();
  // 67 samples cross the block boundary at 64. Sample 63 checks that zero codes hold the value to
  // the block's end.
  const std::vector<float> out = right(*m, 67);
  const std::vector<std::pair<int, int>> expect = {{0, 120},  {1, -87},   {2, 105},  {3, 104},
                                                   {63, 104}, {64, -100}, {65, -99}, {66, -99}};
  for (const auto& [k, v] : expect) {
    EXPECT_FLOAT_EQ(out[k], expected(kFullGain, v)) << k;
  }
}

TEST_F(ShadowMixerTest, ShortCompressedTailReadsOnlyItsStoredBytes) {
  // Three samples are stored in (3 x 33 + 63) / 64 = 2 bytes, at the very
  // end of the ROM: the third sample's nibble is not there and adds 0.
  const std::uint32_t header = 0x08000000 + static_cast<std::uint32_t>(rom.size()) - 18;
  // 16 bytes of header and 2 of data fill the ROM exactly, so one more byte read would lie outside
  // the array.
  set32(header, 0xC0000000);
  set32(header + 12, 3);
  set8(header + 16, 50);
  set8(header + 17, 0x03); // +9
  channel(0, 65536, header);
  set8(record(0) + 1, 0x20);
  auto m = mixer();
  const std::vector<float> out = right(*m, 4);
  EXPECT_FLOAT_EQ(out[0], expected(kFullGain, 50));
  EXPECT_FLOAT_EQ(out[1], expected(kFullGain, 59));
  EXPECT_FLOAT_EQ(out[2], expected(kFullGain, 59));
}

TEST_F(ShadowMixerTest, ChannelsItLeavesAlone) {
  wave(kWave, {64, 64, 64, 64});
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"type bit 4", [&] { set8(record(0) + 1, 0x10); }},
      {"type bit 4 with compression", [&] { set8(record(0) + 1, 0x30); }},
      {"tone channel", [&] { set8(record(0) + 1, 0x01); }},
      {"noise channel", [&] { set8(record(0) + 1, 0x04); }},
      {"not active", [&] { set8(record(0), 0x10); }},
      {"beyond the channel count",
       [&] { // 0 means 1: channel 0 only
         set8(kInfo + 6, 0);
         // Channel 0 is stopped and channel 1 made playable, so sound could only come from a
         // channel beyond the limit.
         set8(record(0), 0);
         set8(record(1), 0x01);
       }},
      {"header size 0", [&] { set32(kWave + 12, 0); }},
      {"loop start past the size", [&] { set32(kWave + 8, 5); }},
      {"data past the ROM's end", [&] { set32(kWave + 12, 0x1000); }},
      {"wave in VRAM", [&] { set32(record(0) + 36, 0x06000000); }},
      {"driver not live", [&] { set32(kInfo, 0x68736D53); }},
      {"no PCM frequency", [&] { set32(kInfo + 20, 0); }},
      {"record past IWRAM", [&] { set32(kSoundInfoPointer, 0x03007FF4); }},
  };
  for (const Case& c : cases) {
    // Earlier cases leave their changes in memory. The driver fields, the wave and both records
    // are all written again, so that each case differs from a playing layout in one respect.
    SetUp();
    wave(kWave, {64, 64, 64, 64});
    channel(0);
    channel(1);
    set8(record(1), 0); // channel 1 idle unless a case moves the limit
    c.change();
    auto m = mixer();
    for (const float v : right(*m, 16)) {
      ASSERT_EQ(v, 0.0f) << c.name;
    }
  }
  // The same layout untouched plays.
  SetUp();
  // Shows that the silence above came from the changes and not from the layout. The wave is still
  // intact, as the last case moved only the info pointer.
  channel(0);
  auto m = mixer();
  EXPECT_FLOAT_EQ(right(*m, 1)[0], expected(kFullGain, 64));
}

TEST_F(ShadowMixerTest, CountsUnsupportedChannels) {
  wave(kWave, {64, 64});
  channel(0);
  channel(1);
  channel(2);
  // Type bit 4 on a PCM channel is what gets counted. Of three active channels only this one
  // qualifies, and the sync alone sets the count.
  set8(record(1) + 1, 0x10);
  set8(record(2) + 1, 0x11); // a tone channel is not counted
  auto m = mixer();
  shadow_sync(*m, 0);
  EXPECT_EQ(m->unsupported_channels, 1u);
  EXPECT_TRUE(m->channels[0].active);
  EXPECT_FALSE(m->channels[1].active);
}

TEST(ShadowEnvelope, PhasesInTheDriversManner) {
  struct Case {
    const char* name;
    EnvelopeFields in;
    // The levels at the start and end of the frame. Attack adds (100 + 60 = 160, at most 255);
    // decay and release multiply by rate / 256 (200 x 128 / 256 = 100) but stop at the sustain or
    // echo level. A start ignores the old level and a stop bit set with it.
    EnvelopeStep expected;
  };
  //            status env attack decay sustain release echo_vol echo_len
  const Case cases[] = {
      {"start", {0x40, 200, 60, 0, 0, 0, 0, 0}, {0, 60}},
      {"start with stop", {0xC0, 200, 60, 0, 0, 0, 0, 0}, {0, 60}},
      {"attack", {0x03, 100, 60, 0, 0, 0, 0, 0}, {100, 160}},
      {"attack tops out", {0x03, 230, 60, 0, 0, 0, 0, 0}, {230, 255}},
      {"decay", {0x02, 200, 0, 128, 50, 0, 0, 0}, {200, 100}},
      {"decay to sustain", {0x02, 80, 0, 128, 50, 0, 0, 0}, {80, 50}},
      {"sustain holds", {0x01, 90, 0, 0, 50, 0, 0, 0}, {90, 90}},
      {"release phase", {0x00, 200, 0, 0, 0, 192, 0, 0}, {200, 150}},
      {"stop releases", {0x81, 200, 0, 0, 0, 64, 0, 0}, {200, 50}},
      {"release stops at echo", {0x80, 40, 0, 0, 0, 64, 30, 5}, {40, 30}},
      {"echo holds", {0x04, 30, 0, 0, 0, 0, 30, 3}, {30, 30}},
      {"echo over", {0x04, 30, 0, 0, 0, 0, 30, 0}, {30, 0}},
  };
  for (const Case& c : cases) {
    const EnvelopeStep got = advance_envelope(c.in);
    EXPECT_EQ(got.previous, c.expected.previous) << c.name;
    EXPECT_EQ(got.next, c.expected.next) << c.name;
  }
}

TEST_F(ShadowMixerTest, GainsRampFromThisFramesEnvelopeToTheNext) {
  wave(kWave, {64, 64, 64, 64});
  channel(0);
  set8(record(0), 0x03); // attack 100 -> 150
  set8(record(0) + 4, 50);
  set8(record(0) + 9, 100);
  set8(kInfo + 7, 7); // master volume 7: envelope x 8 / 16
  auto m = mixer();
  ASSERT_EQ(m->samples_per_frame, 546u);
  const std::vector<float> out = right(*m, 546);
  // 100 and 150 become 50 and 75 under the master volume, then 49 and 74 after the truncating
  // volume step. The ramp divides by 546, so sample 545 is just short of the end value, where the
  // next frame begins.
  const float from = ((50 * 255) >> 8) / 256.0f, to = ((75 * 255) >> 8) / 256.0f;
  for (const int k : {0, 273, 545}) {
    EXPECT_NEAR(out[k], (from + (to - from) * k / 546.0f) * 0.5f * 0.25f, 1e-6) << k;
  }
}

TEST_F(ShadowMixerTest, HeldSamplesFollowTheDriversRate) {
  std::vector<std::int8_t> ramp;
  for (int i = 0; i < 16; ++i) {
    ramp.push_back(static_cast<std::int8_t>(i * 4));
  }
  wave(kWave, ramp);
  channel(0);
  set32(kInfo + 20, 16384); // four output samples per driver sample
  auto m = mixer();
  right(*m, 12);
  for (int k = 0; k < 12; ++k) {
    // The integer division comes first: k = 5 gives index 4, so entries 4 to 7 all hold ramp[4] =
    // 16. The ring holds values without the output factor 0.25.
    EXPECT_FLOAT_EQ(m->reverb_ring[k][1], kFullGain * ramp[k / 4 * 4] / 128.0f) << k;
    EXPECT_EQ(m->reverb_ring[k][0], 0.0f);
  }
}

TEST_F(ShadowMixerTest, ReverbAddsTheRingFromFramesBack) {
  wave(kWave, {64, 64, 64, 64});
  channel(0);
  set8(kInfo + 5, 0x80 | 64); // level 64 (bit 7 is not part of it)
  auto m = mixer();
  shadow_sync(*m, 0);
  std::vector<ShadowOutput> out;
  for (int i = 0; i < 1100; ++i) {
    out.push_back(shadow_sample(*m, 0, 0));
  }
  // The steady wave makes every pair in the ring equal to this, so the reverb terms below simply
  // count how many pairs were summed.
  const float c = kFullGain * 0.5f; // the canonical right sample
  const float dry = c * 0.25f;
  EXPECT_EQ(out[1096].left, 0.0f);
  EXPECT_FLOAT_EQ(out[1096].right, dry);
  EXPECT_FLOAT_EQ(out[1097].left, 64 / 512.0f * c * 0.25f); // one pair back there
  // Two neighbouring ring pairs are summed, and at 1097 only one of them was filled. The sum goes
  // to both sides, which is why the left sounds although the channel plays on the right only.
  EXPECT_FLOAT_EQ(out[1098].left, 64 / 512.0f * 2 * c * 0.25f);
  EXPECT_FLOAT_EQ(out[1098].right, 64 / 512.0f * 2 * c * 0.25f + dry);
}

TEST_F(ShadowMixerTest, FixedFrequencyPlaysAtTheDriversRate) {
  wave(kWave, {0, 64, 0, 64});
  // Frequency 0 in the record shows that the fixed type takes its step from the driver's rate:
  // 32768 / 65536 = 0.5, so the second output lies halfway between 0 and 64.
  channel(0, 0);
  set8(record(0) + 1, 0x08);
  set32(kInfo + 20, 32768);
  auto m = mixer();
  const std::vector<float> out = right(*m, 3);
  EXPECT_FLOAT_EQ(out[1], expected(kFullGain, 32));
  EXPECT_FLOAT_EQ(out[2], expected(kFullGain, 64));
}

TEST_F(ShadowMixerTest, StartVariantBeginsAtTheCount) {
  wave(kWave, {1, 2, 3, 4, 5, 6});
  channel(0);
  set32(record(0) + 24, 4);
  struct Case {
    bool variant;
    std::uint32_t count;
    double first;
  };
  // Without the variant the count is ignored and sample 1 comes first. With it, count 4 starts at
  // index 4, which holds 5.
  for (const Case c : {Case{false, 4, 1}, Case{true, 4, 5}, Case{true, 99, 1}}) {
    set32(record(0) + 24, c.count);
    auto m = mixer();
    // Must be set before right() is called, since its sync is what starts the channel.
    m->tracker.variant = c.variant;
    // Past the end of a looping wave the count wraps to the loop start.
    EXPECT_FLOAT_EQ(right(*m, 1)[0], expected(kFullGain, c.first)) << c.variant << " " << c.count;
  }
}

TEST(ShadowArming, EnvironmentThenConfiguration) {
  struct Case {
    std::optional<bool> environment;
    bool config;
    bool on;
  };
  // A set environment value wins in both directions; the configuration counts only when it is
  // unset.
  const Case cases[] = {{std::nullopt, false, false}, {std::nullopt, true, true}, {false, true, false},
                        {true, false, true},          {true, true, true},         {false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(shadow_mode_on(c.environment, c.config), c.on)
        << (c.environment ? (*c.environment ? "on" : "off") : "(unset)") << " " << c.config;
  }
}

TEST(ShadowArming, ArmsOnlyWithADriverAndPrintsOnce) {
  auto bus = std::make_unique<GbaBus>();
  const Mp2kDetection found{0x100, 0x03000C00};
  // Switched on but without a detected driver: nothing is attached.
  auto run = velmora::test::capture_output([&] { return arm_shadow(*bus, {}, true) ? 1 : 0; });
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(bus->apu.shadow(), nullptr);
  run = velmora::test::capture_output(
      [&] { return arm_shadow(*bus, std::span<const Mp2kDetection>(&found, 1), false) ? 1 : 0; });
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(bus->apu.shadow(), nullptr);
  run = velmora::test::capture_output(
      [&] { return arm_shadow(*bus, std::span<const Mp2kDetection>(&found, 1), true) ? 1 : 0; });
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(
      run.out,
      "[audio] MP2K shadow mixer ARMED (verified-enhancement; reverts to hardware mix on divergence)\n");
  ASSERT_NE(bus->apu.shadow(), nullptr);
  EXPECT_EQ(bus->apu.shadow()->detections.size(), 1u);
  EXPECT_EQ(bus->apu.shadow()->samples_per_frame, 546u);
}

// Verified, the re-mix plays through the FIFOs' volume and routing in place
// of their samples (its right side stands for FIFO A); unverified, or with
// no FIFO routed, the hardware mix goes out.
TEST_F(ShadowMixerTest, SoundUnitPlaysTheRemixOnlyWhileVerified) {
  wave(kWave, {64, 64, 64, 64});
  channel(0);
  for (const bool routed : {false, true}) {
    for (const bool verified : {false, true}) {
      GbaApu apu;
      apu.write8(0x84, 0x80); // sound on; FIFOs empty
      if (routed) {
        apu.write8(0x82, 0x04); // FIFO A at 100 %
        apu.write8(0x83, 0x01); // FIFO A to the right
      }
      auto owned = mixer();
      // Ownership moves to the sound unit below, and this pointer stays valid while apu lives.
      ShadowMixer* m = owned.get();
      m->tracker.verified = verified;
      apu.attach_shadow(std::move(owned));
      apu.advance(1024);
      std::int16_t samples[2] = {};
      ASSERT_EQ(apu.drain(samples, 2), 2u);
      // FIFO A's sample x 4 (100 %), right only: (0 + a) / 2 x 48, where the
      // pair's 0.25 stands for 128.
      const double a = static_cast<double>(expected(kFullGain, 64)) * 4.0 * 128.0 * 4;
      // With these numbers a is 254, so the sample is 254 / 2 x 48 = 6096. The empty FIFOs add
      // nothing, so any other sound would show.
      const auto remix = static_cast<std::int16_t>(static_cast<int>(a / 2 * 48));
      const bool plays = routed && verified;
      EXPECT_EQ(samples[0], plays ? remix : 0) << routed << verified;
      EXPECT_EQ(samples[1], plays ? remix : 0) << routed << verified;
      // The sync happens in all four combinations, so the records are followed even while the
      // hardware mix is heard.
      EXPECT_EQ(m->syncs, 1u);
    }
  }
}

} // namespace
} // namespace gba

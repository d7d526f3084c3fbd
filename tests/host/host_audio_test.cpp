#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "captured_output.hpp"
#include "host/host_audio.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(AudioVolume, ScalesTruncatingTowardsZero) {
  struct Case {
    std::int16_t in;
    int volume;
    std::int16_t out;
  };
  const Case cases[] = {{-3, 50, -1},  {3, 50, 1},           {32767, 100, 32767}, {-32768, 100, -32768},
                        {32767, 0, 0}, {-32768, 99, -32440}, {199, 1, 1}};
  for (const Case& c : cases) {
    // Scaling happens in place, so a copy is passed and c.in stays intact for the failure message.
    // -3 at 50 gives -1.5 and must become -1, where rounding down would give -2; -32768 at 99
    // gives -32440.32 and becomes -32440.
    std::int16_t s = c.in;
    apply_volume(&s, 1, c.volume);
    EXPECT_EQ(s, c.out) << c.in << " at " << c.volume;
  }
}

TEST(AudioGate, ReleasesWallClockTimePlusALead) {
  EXPECT_EQ(gate_release_count(100'000, 0, 0), 2048u);               // the lead at the start
  EXPECT_EQ(gate_release_count(1'000, 0, 0), 1000u);                 // never more than is held
  // Half a second at 65536 Hz is 32768 samples; adding the lead of 2048 and taking off the 2048
  // already released leaves 32768.
  EXPECT_EQ(gate_release_count(100'000, 500'000'000, 2048), 32768u); // half a second later
  // One millisecond allows about 65 samples, 2113 with the lead. As 5000 are already out, the
  // unsigned result must stop at 0 and not wrap round.
  EXPECT_EQ(gate_release_count(100'000, 1'000'000, 5000), 0u);       // ahead of the clock
}

// A real SDL device on the disk driver, which plays into a file in real time.
class HostAudioTest : public ::testing::Test {
protected:
  // SDL picks its audio driver during initialisation, so the environment has to be set first.
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", dir.str("out.raw").c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  }
  void TearDown() override {
    // The device must be closed while SDL's audio subsystem is still up.
    audio.close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  static std::vector<std::int16_t> tone(double hz, double ms, double amplitude, int rate) {
    // The length is cut to whole samples: 100 ms at 65536 Hz is 6553.6 and gives 6553.
    std::vector<std::int16_t> s(static_cast<std::size_t>(ms * rate / 1000));
    for (std::size_t i = 0; i < s.size(); ++i) {
      s[i] = static_cast<std::int16_t>(amplitude * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
    }
    return s;
  }

  std::vector<std::int16_t> played() const {
    const auto bytes = test::read_bytes(dir.path() / "out.raw");
    std::vector<std::int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    return s;
  }

  // Declared before audio, so it is destroyed after it and the directory outlives the device that
  // writes there.
  test::TempDir dir;
  HostAudio audio;
};

TEST_F(HostAudioTest, GuestRatesGoThroughTheConverter) {
  ASSERT_TRUE(audio.open());
  EXPECT_FALSE(audio.direct_queue());
  const auto half_second = tone(440, 500, 8000, 32768);
  auto captured = test::capture_output([&] {
    audio.push_guest_audio(half_second.data(), half_second.size(), 32768);
    return 0;
  });
  EXPECT_EQ(captured.err, "tessaly-audio: guest=32768Hz playback=65536Hz\n");
  // The converter keeps its filter's look-ahead back; the next block
  // comes out whole at twice its length.
  const std::uint64_t first = audio.pushed_samples();
  // 16384 samples at 32768 Hz double to 32768; up to 1100 of them may still be inside the
  // converter.
  EXPECT_GE(first, 32768u - 1100u);
  audio.push_guest_audio(half_second.data(), half_second.size(), 32768);
  EXPECT_EQ(audio.pushed_samples() - first, 32768u);

  const auto direct = tone(440, 100, 8000, 65536);
  audio.push_guest_audio(direct.data(), direct.size(), 65536);
  // Counted from after the first 65536 Hz block, so whatever the change of rate itself adds is
  // left out.
  const std::uint64_t before = audio.pushed_samples();
  audio.push_guest_audio(direct.data(), direct.size(), 65536);
  EXPECT_EQ(audio.pushed_samples() - before, direct.size()) << "65536 Hz passes straight through";

  captured = test::capture_output([&] {
    audio.push_guest_audio(direct.data(), direct.size(), 48000);
    return 0;
  });
  EXPECT_EQ(captured.err, "tessaly-audio: unsupported rate 48000\n");
  // The total is still one block above the earlier mark, so the refused block added nothing.
  EXPECT_EQ(audio.pushed_samples() - before, direct.size());
}

TEST_F(HostAudioTest, CallbackModePlaysOnceAQuarterSecondIsBuffered) {
  ASSERT_TRUE(audio.open());
  // 200 ms is 13107 samples, short of the 16384 in a quarter second; the later 60 ms add 3932 and
  // pass it.
  const auto first = tone(1000, 200, 12000, 65536);
  audio.push_guest_audio(first.data(), first.size(), 65536);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  auto out = played();
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), static_cast<std::ptrdiff_t>(out.size()))
      << "still priming";
  const auto more = tone(1000, 60, 12000, 65536);
  audio.push_guest_audio(more.data(), more.size(), 65536);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  out = played();
  // Compared by magnitude, since the largest swing may be negative; widening to int keeps the
  // magnitude of -32768 representable.
  const int peak = std::abs(*std::max_element(
      out.begin(), out.end(), [](auto a, auto b) { return std::abs(int{a}) < std::abs(int{b}); }));
  EXPECT_NEAR(peak, 12000, 300);
  EXPECT_EQ(audio.bridge_snapshot().overflow_drops(), 0u);
}

TEST_F(HostAudioTest, DirectQueuePrimesPausesAndClears) {
  AudioSwitches direct;
  direct.direct = true;
  ASSERT_TRUE(audio.open(direct));
  EXPECT_TRUE(audio.direct_queue());
  EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device()), SDL_AUDIO_PAUSED);
  const auto block = tone(500, 125, 8000, 65536);    // 8192 samples
  audio.push_guest_audio(block.data(), 8191, 65536); // 16382 bytes
  EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device()), SDL_AUDIO_PAUSED);
  audio.push_guest_audio(block.data(), 1, 65536); // 16384 bytes: more than 16383
  EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device()), SDL_AUDIO_PLAYING);
  EXPECT_TRUE(audio.queue_started());

  // The 8192 queued samples last 125 ms; the loop gives up after about two seconds so that a stuck
  // device fails the test and does not hang it.
  for (int i = 0; i < 100 && SDL_GetQueuedAudioSize(audio.device()) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(SDL_GetQueuedAudioSize(audio.device()), 0u);
  audio.push_guest_audio(block.data(), 100, 65536); // ran dry: an underrun, primed again
  EXPECT_EQ(audio.queue_underruns(), 1u);
  EXPECT_FALSE(audio.queue_started());
  EXPECT_EQ(SDL_GetAudioDeviceStatus(audio.device()), SDL_AUDIO_PAUSED);

  // The device is paused here, so playback cannot be what empties the queue.
  audio.clear_audio();
  EXPECT_EQ(SDL_GetQueuedAudioSize(audio.device()), 0u);
}

// A stereo device plays left/right pairs whole: an open device switched to
// two channels opens again, and the pairs go through the converter, the
// real-time gate, the fade from the gate's tail and the volume (the right
// side is the left negated, and stays so if no stage splits a pair).
TEST_F(HostAudioTest, StereoPairsStayWholeThroughEveryStage) {
  ASSERT_TRUE(audio.open());
  audio.set_channels(2);
  ASSERT_TRUE(audio.is_open());
  EXPECT_EQ(audio.channels(), 2);
  audio.set_volume(70);
  const auto left = tone(440, 300, 8000, 32768);
  std::vector<std::int16_t> pairs;
  for (const std::int16_t s : left) {
    pairs.push_back(s);
    pairs.push_back(static_cast<std::int16_t>(-s));
  }
  audio.begin_realtime_gate();
  audio.push_guest_audio(pairs.data(), pairs.size() + 1, 32768); // with a half pair left out
  const std::uint64_t gated = audio.pushed_samples();
  EXPECT_GE(gated, 2048u) << "the gate's lead goes out at once";
  EXPECT_LT(gated, 2 * left.size()) << "the rest waits for the wall clock";
  audio.end_realtime_gate();
  audio.push_guest_audio(pairs.data(), pairs.size(), 32768); // fades in from the tail
  std::this_thread::sleep_for(std::chrono::milliseconds(450));
  const auto out = played();
  ASSERT_EQ(out.size() % 2, 0u);
  int peak = 0;
  std::size_t split = 0;
  for (std::size_t i = 0; i < out.size(); i += 2) {
    peak = std::max(peak, std::abs(int{out[i]}));
    split += out[i + 1] != -out[i] ? 1 : 0;
  }
  EXPECT_NEAR(peak, 8000 * 70 / 100, 300);
  EXPECT_EQ(split, 0u) << "a left sample played beside another frame's right";
}

} // namespace
} // namespace velmora

// The fixture game's fight in the windowed frame loop, in a real window
// with a real audio device (the disk driver): skipped, no picture of it is
// presented and none of its sound is played (though the fight has its
// tone), and the panels then carry the damage numbers; watched, every
// frame and its sound go out with the prompt up, and no numbers follow.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include "captured_output.hpp"
#include "game/game_layer.hpp"
#include "game/guest_addresses.hpp"
#include "game/ui_font.hpp"
#include "launch/frame_loop.hpp"
#include "launch/session.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "support/file_bytes.hpp"
#include "temp_dir.hpp"
#include "ui/hd_panel_layers.hpp"
#include "ui/settings_file.hpp"

namespace velmora {
namespace {

constexpr std::uint16_t kStart = 0x008;
constexpr std::uint64_t kStartFrame = 30;

// Holds a full machine running the fixture ROM, with a real window and audio device; run() plays
// one session on it. Each test gets its own fixture, so guest memory and the made-up clock start
// afresh.
class CombatSkipLoop : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    try {
      font_.emplace(find_ui_font(""));
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "no system TrueType font";
    }
    ASSERT_EQ(read_file_bytes(TESSALY_FIXTURE_ROM, rom_, 1u << 25), ReadFailure::None);
    header_ = validate_rom_header(rom_.data(), rom_.size());
    ASSERT_TRUE(header_.valid) << header_.error;
    bios_.image = minimal_bios_image();
    bios_.sha1 = sha1_hex({bios_.image.data, gba::kBiosBytes});
    options_.bios_hle = true;
    options_.hle_keep_intro = false;
    options_.skip_intro = 1;
    options_.quiet = true;
    ASSERT_TRUE(machine_.create({options_, env_, bios_, rom_, header_, 240, false, {}}));
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", temp_.str("audio.raw").c_str(), 1);
    ::setenv("SDL_RENDER_DRIVER", "software", 1);
    HostWindowOptions shape;
    shape.title = "combat skip test";
    shape.width = 320;
    shape.height = 180;
    // Opened only after the driver variables are set, because SDL reads them when it starts audio
    // and creates the renderer.
    ASSERT_TRUE(host_.open(shape));
    // Comes last because it is given raw pointers into the machine's memory and rom_; both must
    // stay in place while the layer lives.
    layer_.emplace(GuestMemory{machine_.bus().iwram(), machine_.bus().ewram(), rom_.data(),
                               static_cast<std::uint32_t>(rom_.size())},
                   machine_.ppu());
    layer_->set_expanded_view(true);
  }
  void TearDown() override {
    layer_.reset();
    host_.close();
  }

  // The low 15 bits of the address are the offset into the 32 KiB IWRAM, and the value is two
  // little-endian bytes: 08 00 reads as 8, the fight.
  std::uint32_t scene() {
    const std::uint8_t* p = machine_.bus().iwram() + (guest::kScene & 0x7FFF);
    return p[0] | (p[1] << 8);
  }

  struct Seen {
    std::vector<std::uint64_t> presented_in_combat; // guest frames presented while the scene was 8
    // Loud samples are counted at the sample sink and pushed ones at the audio device, so sound
    // that is made but withheld shows up as loud without pushed.
    std::uint64_t pushed_in_combat = 0, loud_in_combat = 0;
    std::uint64_t combat_frames = 0, prompt_frames = 0, number_frames = 0;
    RunCounters counters;
    std::string err;
  };

  // START at frame 30, then the fight runs to its end and 60 frames more.
  Seen run(const CombatSwitches& switches) {
    Seen seen;
    layer_->set_combat_switches(switches);
    SettingsRecord settings;
    HdPanelLayers panels(host_.window, settings, font_->face);
    host_.window.set_overlay_layer(OverlayLayer::GameHook, [&](SDL_Renderer*) {
      if (scene() == guest::kSceneCombat) {
        seen.presented_in_combat.push_back(machine_.ppu().frame_counter());
      }
    });
    std::uint64_t fight_over = 0, pushed_before = 0, last_frame = 0;
    bool in_fight = false;
    FrameLoopHooks h;
    // Sleeping only adds to fake_now_ns_, and the third function adds 1000 ns, so waits end
    // without real time passing.
    h.pacer_clock =
        PacerClock{[this] { return fake_now_ns_; }, [this](std::int64_t ns) { fake_now_ns_ += ns; },
                   [this] { fake_now_ns_ += 1000; }};
    h.game_layer = &*layer_;
    h.expanded_view = &layer_->view();
    h.panels = &panels;
    h.sample_sink = [&](const std::int16_t* samples, std::size_t count, std::uint32_t, int) {
      if (scene() == guest::kSceneCombat) {
        seen.loud_in_combat += static_cast<std::uint64_t>(
            std::count_if(samples, samples + count, [](std::int16_t v) { return v != 0; }));
      }
    };
    // Besides supplying keys, this is the test's probe: it follows the scene, keeps the counts and
    // decides when to quit.
    h.poll_input = [&] {
      HostInputFrame in;
      const std::uint64_t frame = machine_.ppu().frame_counter();
      if (frame >= kStartFrame && frame < kStartFrame + 2) {
        // Key bits are 0 while pressed: 0x3FF & ~0x008 gives 0x3F7, START alone held, on frames 30
        // and 31.
        in.keyinput = static_cast<std::uint16_t>(0x3FF & ~kStart);
      }
      const bool fight = scene() == guest::kSceneCombat;
      if (fight && !in_fight) {
        pushed_before = host_.audio.pushed_samples();
      }
      if (!fight && in_fight) {
        seen.pushed_in_combat = host_.audio.pushed_samples() - pushed_before;
        fight_over = frame;
      }
      // Updated after both edge checks, which compare the scene now with the scene at the previous
      // poll. The first edge notes the sample total and the second takes the difference.
      in_fight = fight;
      if (frame != last_frame) { // the input is polled more often than once a frame
        last_frame = frame;
        seen.combat_frames += fight ? 1 : 0;
        seen.prompt_frames += panels.skip_prompt() ? 1 : 0;
        seen.number_frames += layer_->view().panel_models().damage.empty() ? 0 : 1;
      }
      // Zero means the fight has not ended. If it ends at frame 400, the quit comes at 461,
      // leaving time for damage numbers to show.
      in.quit_requested = fight_over != 0 && frame > fight_over + 60;
      return in;
    };
    LaunchOptions options = options_;
    const auto out = test::capture_output([&] {
      seen.counters =
          run_frame_loop(machine_, options, host_, default_input_config(true, 4), {}, std::move(h));
      // Inside the capture so that anything it prints also reaches seen.err.
      layer_->finish();
      return 0;
    });
    seen.err = out.err;
    // The hook refers to locals of this function while the window outlives it, so it must be
    // removed before returning.
    host_.window.set_overlay_layer(OverlayLayer::GameHook, {});
    return seen;
  }

  std::vector<std::uint8_t> rom_;
  RomHeaderInfo header_;
  BiosImage bios_;
  LaunchOptions options_;
  StartupEnvironment env_;
  Machine machine_;
  HostDevices host_;
  std::optional<UiFont> font_;
  std::optional<GameLayer> layer_;
  std::int64_t fake_now_ns_ = 0;
  test::TempDir temp_;
};

TEST_F(CombatSkipLoop, ASkippedFightIsNeitherSeenNorHeardAndLeavesNumbers) {
  // Only the first switch differs between the two tests, so it accounts for the opposite results.
  const Seen seen = run({true, true, true, true});
  // Proves that a fight ran, since the empty list and zero pushes below would also hold without
  // one.
  ASSERT_GT(seen.combat_frames, 5u) << seen.err;
  EXPECT_TRUE(seen.presented_in_combat.empty());
  EXPECT_GT(seen.loud_in_combat, 1000u) << "the fight has its tone";
  EXPECT_EQ(seen.pushed_in_combat, 0u) << "and none of it is played";
  EXPECT_EQ(seen.prompt_frames, 0u) << "a fight that skips itself offers nothing";
  EXPECT_GT(seen.number_frames, 30u);
  EXPECT_NE(seen.err.find("tessaly_combat_skip scenes=1 frames="), std::string::npos) << seen.err;
  // The closing newline pins the last number: cels=20 would not match.
  EXPECT_NE(seen.err.find("tessaly_fast_combat pauses=5 cels=2\n"), std::string::npos) << seen.err;
}

TEST_F(CombatSkipLoop, AWatchedFightIsShownAndHeardWithThePrompt) {
  const Seen seen = run({false, true, true, true});
  ASSERT_GT(seen.combat_frames, 150u) << seen.err;
  // Frames are counted at the input poll and presents at the draw, so the scene can change between
  // the two. The 2 allows for that at the ends of the fight: 200 fight frames need at least 198
  // presents.
  EXPECT_GE(seen.presented_in_combat.size() + 2, seen.combat_frames);
  EXPECT_GT(seen.pushed_in_combat, 100u * 548u);
  EXPECT_GE(seen.prompt_frames + 2, seen.combat_frames);
  EXPECT_EQ(seen.number_frames, 0u);
  EXPECT_NE(seen.err.find("tessaly_combat_skip scenes=0 frames=0\n"), std::string::npos) << seen.err;
  EXPECT_NE(seen.err.find("tessaly_fast_combat pauses=0 cels=0\n"), std::string::npos) << seen.err;
}

} // namespace
} // namespace velmora

// The picture unit keeps a row it drew when nothing the row depends on has
// changed since, and draws scrolled text BGs out of whole rows kept while
// palette and VRAM stand still. Every frame must be the one drawn afresh:
// the same ROMs, with the same keys pressed, give the same frames with the
// reuse on as with every line rendered anew from the tiles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "busy_game.hpp"
#include "fixture_game.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

// Active-low keys held at each frame: the fixture scrolls its camera,
// walks a unit, blacks out its palette and switches scenes.
std::uint16_t keys_at(int frame) {
  constexpr std::uint16_t kA = 1 << 0, kSelect = 1 << 2, kStart = 1 << 3, kRight = 1 << 4, kDown = 1 << 7,
                          kL = 1 << 9;
  std::uint16_t held = 0;
  if (frame >= 10 && frame < 30) {
    held |= kRight | kDown;
  }
  if (frame >= 40 && frame < 60) {
    held |= kA;
  }
  if (frame == 70) {
    held |= kL;
  }
  if (frame == 110 || frame == 130) {
    held |= kSelect;
  }
  if (frame == 150 || frame == 170) {
    held |= kStart;
  }
  return static_cast<std::uint16_t>(0x3FF & ~held);
}

// The digest of every published frame over `frames` frames.
std::vector<std::string> frame_digests(const std::vector<std::uint8_t>& rom, int frames, bool reuse) {
  test::TestMachine m(rom, minimal_bios_image());
  if (!reuse) { // without the change counts every line is rendered anew
    m.ppu.set_memory(m.bus->vram(), m.bus->oam(), m.bus->palette());
  }
  std::vector<std::string> digests;
  g_runtime_callbacks.on_vblank = [&] {
    digests.push_back(sha1_hex(m.ppu.presented_frame()));
    m.bus->io.set_host_keys(keys_at(static_cast<int>(digests.size())));
  };
  while (static_cast<int>(digests.size()) < frames) {
    machine_run(100'000);
  }
  g_runtime_callbacks.on_vblank = nullptr;
  return digests;
}

struct RomCase {
  const char* name;
  std::vector<std::uint8_t> rom;
};

class LineReuse : public ::testing::TestWithParam<RomCase> {};

TEST_P(LineReuse, GivesTheFramesOfRenderingEveryLine) {
  constexpr int kFrames = 200;
  const std::vector<std::string> reused = frame_digests(GetParam().rom, kFrames, true);
  const std::vector<std::string> fresh = frame_digests(GetParam().rom, kFrames, false);
  ASSERT_EQ(reused.size(), fresh.size());
  int changes = 0, repeats = 0;
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(reused[i], fresh[i]) << "frame " << i;
    if (i > 0) {
      (fresh[i] == fresh[i - 1] ? repeats : changes) += 1;
    }
  }
  EXPECT_GT(changes, 10) << "the picture should move";
  if (std::string(GetParam().name) == "fixture_game") {
    EXPECT_GT(repeats, 10) << "the fixture should also stand still";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roms, LineReuse,
    ::testing::Values(RomCase{"fixture_game", {fixture_game.begin(), fixture_game.end()}},
                      RomCase{"busy_game", {busy_game.begin(), busy_game.end()}}),
    [](const ::testing::TestParamInfo<RomCase>& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora

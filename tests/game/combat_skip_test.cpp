// When presentation resumes after a skipped fight: the first picture drawn
// wholly after it, whether the host noticed the fight's end before the
// picture's line 160 or after it; and the counters of skipped fights.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/combat_skip.hpp"
#include "game/guest_addresses.hpp"

namespace velmora {
namespace {

TEST(CombatSkip, PresentationResumesWithTheFirstWholeBattlefieldPicture) {
  struct Case {
    const char* what;
    bool skip;
    std::uint32_t line;       // where the host asks
    std::vector<bool> hidden; // frames from the fight's last one on
  };
  const Case cases[] = {
      {"asked before line 160", true, 0, {true, true, true, false, false}},
      {"asked in VBlank", true, 160, {true, true, false, false, false}},
      {"watched", false, 0, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000);
    const GuestMemory live{iwram.data(), ewram.data(), nullptr, 0};
    const auto scene = [&](std::uint32_t value) {
      iwram[guest::kScene - 0x03000000] = static_cast<std::uint8_t>(value);
    };
    CombatSkip skip;
    skip.set_switches({c.skip, false, true, true});
    std::uint64_t frame = 10;
    const auto ask = [&] { return skip.update(live, {frame, 0, c.line, frame++, true}).skipped; };
    scene(1);
    EXPECT_FALSE(ask()) << c.what;
    scene(8);
    ask();
    EXPECT_EQ(skip.fast_active(), c.skip) << c.what;
    std::vector<bool> hidden{ask()}; // the fight's last frame
    scene(1);
    for (int i = 0; i < 4; ++i) {
      hidden.push_back(ask());
    }
    EXPECT_EQ(hidden, c.hidden) << c.what;
    EXPECT_FALSE(skip.fast_active()) << c.what;
    EXPECT_EQ(skip.skipped_scenes(), c.skip ? 1u : 0u) << c.what;
    EXPECT_EQ(skip.skipped_frames(),
              static_cast<std::uint64_t>(std::count(hidden.begin(), hidden.end(), true) + (c.skip ? 1 : 0)))
        << c.what;
  }
}

} // namespace
} // namespace velmora

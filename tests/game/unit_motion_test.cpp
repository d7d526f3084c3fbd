// Which unit walks: one unit stepping at most 8 pixels, kept through short
// pauses, none when two move, when it jumps or when it changed identity.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "game/unit_motion.hpp"

namespace velmora {
namespace {

constexpr std::uint32_t kA = 0x02000140, kB = 0x02000280;

TEST(UnitMotion, FollowsTheOneUnitThatWalks) {
  struct Step {
    const char* what;
    std::vector<UnitSighting> units;
    std::optional<std::uint32_t> moving;
  };
  const Step steps[] = {
      {"first sight", {{kA, 0x50003, 100, 100}, {kB, 0x60001, 200, 100}}, std::nullopt},
      {"A steps 2", {{kA, 0x50003, 102, 100}, {kB, 0x60001, 200, 100}}, kA},
      {"A steps 8 diagonally", {{kA, 0x50003, 110, 108}, {kB, 0x60001, 200, 100}}, kA},
      {"a pause", {{kA, 0x50003, 110, 108}, {kB, 0x60001, 200, 100}}, kA},
      {"a second pause", {{kA, 0x50003, 110, 108}, {kB, 0x60001, 200, 100}}, kA},
      {"a third pause: gone", {{kA, 0x50003, 110, 108}, {kB, 0x60001, 200, 100}}, std::nullopt},
      {"B steps", {{kA, 0x50003, 110, 108}, {kB, 0x60001, 201, 100}}, kB},
      {"both step", {{kA, 0x50003, 111, 108}, {kB, 0x60001, 202, 100}}, std::nullopt},
      {"A jumps 9", {{kA, 0x50003, 120, 108}, {kB, 0x60001, 202, 100}}, std::nullopt},
      {"A steps again", {{kA, 0x50003, 121, 108}, {kB, 0x60001, 202, 100}}, kA},
      {"another unit in A's record", {{kA, 0x50004, 122, 108}, {kB, 0x60001, 202, 100}}, kA}, // a pause
      {"that unit steps", {{kA, 0x50004, 123, 108}, {kB, 0x60001, 202, 100}}, kA},
  };
  UnitMotion motion;
  for (const Step& s : steps) {
    EXPECT_EQ(motion.update(s.units), s.moving) << s.what;
  }
  motion.reset();
  EXPECT_EQ(motion.update({{kA, 0x50004, 124, 108}}), std::nullopt); // no history after a reset
}

} // namespace
} // namespace velmora

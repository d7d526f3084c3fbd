// The effect trace: one line on every sixth frame start of the scenes it
// follows, the actors' fields in order, a list cut short at a bad link.

#include <gtest/gtest.h>

#include <vector>

#include "game/effect_trace.hpp"
#include "game/guest_addresses.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

void put(std::vector<std::uint8_t>& region, std::uint32_t offset, std::uint32_t value, int bytes = 4) {
  for (int i = 0; i < bytes; ++i) {
    region.at(offset + static_cast<std::uint32_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

TEST(EffectTrace, WritesEverySixthFrameStartOfItsScenes) {
  std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000);
  put(iwram, guest::kScene - kGuestIwramBase, 1);
  put(iwram, guest::kCameraX - kGuestIwramBase, 96);
  put(iwram, guest::kActorListHead - kGuestIwramBase, 0x02000000);
  put(ewram, 0x000, 0x02000140); // the next actor
  put(ewram, 0x008, 5, 1);
  put(ewram, 0x00C, 0x80000010);
  put(ewram, 0x13D, 0x20, 1);    // display flags (+317)
  put(ewram, 0x140, 0x03000000); // a link out of EWRAM ends the list
  put(ewram, 0x148, 6, 1);
  GuestSnapshot guest;
  guest.refresh({iwram.data(), ewram.data(), nullptr, 0});

  test::TempDir dir;
  const std::string path = dir.str("effects.jsonl");
  {
    EffectTrace trace(path);
    for (std::uint64_t frame = 10; frame < 23; ++frame) {
      trace.on_frame_start(frame, guest, 0x1F40, 0x3F41, 0x0808, 4);
    }
    put(iwram, guest::kScene - kGuestIwramBase, 5); // not followed
    guest.refresh({iwram.data(), ewram.data(), nullptr, 0});
    for (std::uint64_t frame = 23; frame < 30; ++frame) {
      trace.on_frame_start(frame, guest, 0, 0, 0, 0);
    }
  }
  const std::string actors =
      R"([[33554432,5,2147483664,0,0,0,0,0,0,0,0,0,32,0],[33554752,6,0,0,0,0,0,0,0,0,0,0,0,0]])";
  auto line = [&](int frame) {
    return R"({"frame":)" + std::to_string(frame) + R"(,"scene":1,"camera":[96,0,0,0],"display":8000,)" +
           R"("blend":[16193,2056,4],"actors":)" + actors + "}\n";
  };
  EXPECT_EQ(test::read_text(path), line(10) + line(16) + line(22));
}

} // namespace
} // namespace velmora

// The CPU has fetched the two instructions after the one it executes: a
// store that rewrites either of them does not change what runs, a store to
// the third one does.

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/minimal_bios.hpp"
#include "test_machine.hpp"

namespace velmora {
namespace {

using namespace armv4t;

constexpr std::uint32_t kCode = 0x03000000;

struct Program {
  const char* name;
  bool thumb;
  std::uint32_t store;        // writes r1 at [r0]
  std::uint32_t moves[3];     // mov r2/r3/r4, #1
  std::uint32_t rewritten[3]; // the same with #2
  std::uint32_t spin;
};

const Program kArm{"arm",
                   false,
                   0xE5801000, // str r1, [r0]
                   {0xE3A02001, 0xE3A03001, 0xE3A04001},
                   {0xE3A02002, 0xE3A03002, 0xE3A04002},
                   0xEAFFFFFE};
const Program kThumb{"thumb",
                     true,
                     0x8001, // strh r1, [r0]
                     {0x2201, 0x2301, 0x2401},
                     {0x2202, 0x2302, 0x2402},
                     0xE7FE};

struct Case {
  const Program* program;
  int distance; // instructions after the store
  bool batched; // machine_run rather than single steps
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program->name << "_ahead_" << c.distance << (c.batched ? "_run" : "_steps");
}

class OpcodePrefetch : public ::testing::TestWithParam<Case> {};

TEST_P(OpcodePrefetch, OnlyTheThirdInstructionAheadChanges) {
  const Case& c = GetParam();
  const Program& p = *c.program;
  test::TestMachine m({0}, minimal_bios_image());
  const std::uint32_t size = p.thumb ? 2 : 4;
  const std::uint32_t words[] = {p.store, p.moves[0], p.moves[1], p.moves[2], p.spin};
  for (std::uint32_t i = 0; i < 5; ++i) {
    if (p.thumb) {
      m.bus->write16(kCode + i * size, static_cast<std::uint16_t>(words[i]));
    } else {
      m.bus->write32(kCode + i * size, words[i]);
    }
  }
  g_cpu.cpsr = kModeSystem | (p.thumb ? CPSR_T_BIT : 0u);
  g_cpu.R[0] = kCode + static_cast<std::uint32_t>(c.distance) * size;
  g_cpu.R[1] = p.rewritten[c.distance - 1];
  g_cpu.R[15] = kCode;
  if (c.batched) {
    EXPECT_EQ(machine_run(5), 5u);
  } else {
    for (int i = 0; i < 5; ++i) {
      machine_step();
    }
  }
  EXPECT_EQ(g_cpu.R[2], 1u);
  EXPECT_EQ(g_cpu.R[3], 1u);
  EXPECT_EQ(g_cpu.R[4], c.distance == 3 ? 2u : 1u);
  // The rewritten instruction runs on the next pass.
  g_cpu.R[15] = kCode + size;
  machine_run(3);
  EXPECT_EQ(g_cpu.R[1 + c.distance], 2u);
}

INSTANTIATE_TEST_SUITE_P(Stores, OpcodePrefetch,
                         ::testing::Values(Case{&kArm, 1, false}, Case{&kArm, 2, false},
                                           Case{&kArm, 3, false}, Case{&kArm, 1, true}, Case{&kArm, 2, true},
                                           Case{&kArm, 3, true}, Case{&kThumb, 1, false},
                                           Case{&kThumb, 2, false}, Case{&kThumb, 3, false},
                                           Case{&kThumb, 1, true}, Case{&kThumb, 2, true},
                                           Case{&kThumb, 3, true}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::ostringstream name;
                           PrintTo(p.param, &name);
                           return name.str();
                         });

} // namespace
} // namespace velmora

// The instruction trace: its ring, its CSV and fingerprint files, and the
// samples a running guest leaves.

#include <gtest/gtest.h>

#include "armv4t/cpu_state.hpp"
#include "runtime/clock.hpp"
#include "runtime/insn_trace.hpp"
#include "runtime/minimal_bios.hpp"
#include "runtime/runtime_trace.hpp"
#include "temp_dir.hpp"
#include "test_machine.hpp"
#include "trace_targets.hpp"

namespace velmora {
namespace {

// Builds a sample whose fields all follow from n, so a test can tell which one it got back.
// Register i holds n * 16 + i: for n = 4, r0 is 0x40 and r15 is 0x4F, and pc is 0x08000000 + 4 *
// (4 % 3) = 0x08000004.
InsnSample sample(std::uint32_t n) {
  InsnSample s{};
  s.cycles = 1000 + n;
  s.pc = 0x08000000 + 4 * (n % 3);
  s.cpsr = 0x1F;
  for (std::uint32_t i = 0; i < 16; ++i) {
    s.r[i] = n * 16 + i;
  }
  return s;
}

// Reads a little-endian number of up to eight bytes, starting from the highest byte so that each
// shift makes room for the next lower one.
std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    v = (v << 8) | b[at + static_cast<std::size_t>(i)];
  }
  return v;
}

TEST(InsnRing, WrapsAndWritesTheNewestSamples) {
  InsnRing ring(4);
  for (std::uint32_t n = 0; n < 6; ++n) {
    ASSERT_TRUE(ring.append(sample(n)));
  }
  ASSERT_EQ(ring.size(), 4u);
  // Six samples went into four places, so 0 and 1 were overwritten and index 0 is now sample 2.
  EXPECT_EQ(ring.at(0).cycles, 1002u);
  EXPECT_EQ(ring.at(3).cycles, 1005u);

  test::TempDir dir;
  const std::string csv = dir.str("trace.csv");
  // The limit picks the newest samples, here 4 and 5, but the rows still run oldest first and idx
  // restarts at 0.
  EXPECT_EQ(ring.write_csv(csv, 2), 2u);
  EXPECT_EQ(
      test::read_text(csv),
      "idx,cycles,pc,cpsr,r0,r1,r2,r3,r4,r5,r6,r7,r8,r9,r10,r11,r12,sp,lr,r15\n"
      "0,1004,0x08000004,0x0000001F,0x00000040,0x00000041,0x00000042,0x00000043,0x00000044,0x00000045,"
      "0x00000046,0x00000047,0x00000048,0x00000049,0x0000004A,0x0000004B,0x0000004C,0x0000004D,0x0000004E,"
      "0x0000004F\n"
      "1,1005,0x08000008,0x0000001F,0x00000050,0x00000051,0x00000052,0x00000053,0x00000054,0x00000055,"
      "0x00000056,0x00000057,0x00000058,0x00000059,0x0000005A,0x0000005B,0x0000005C,0x0000005D,0x0000005E,"
      "0x0000005F\n");
  EXPECT_EQ(ring.write_csv(csv, 0), 4u) << "0 writes every held sample";

  const std::string fp = dir.str("trace.fp");
  EXPECT_EQ(ring.write_fingerprints(fp), 4u);
  const std::vector<std::uint8_t> bytes = test::read_bytes(fp);
  // A 16-byte header holds the tag, the record size and the record count. Each 80-byte record has
  // cycles at 0, pc at 8 and the sixteen registers from 16 on, which fill it exactly: 16 + 16 * 4
  // = 80.
  ASSERT_EQ(bytes.size(), 16u + 4 * 80);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "GFP1");
  EXPECT_EQ(le(bytes, 4, 4), 80u);
  EXPECT_EQ(le(bytes, 8, 8), 4u);
  EXPECT_EQ(le(bytes, 16, 8), 1002u) << "oldest first";
  EXPECT_EQ(le(bytes, 16 + 8, 4), 0x08000008u);
  EXPECT_EQ(le(bytes, 16 + 16 + 4 * 15, 4), 2u * 16 + 15) << "r15 of the first record";
  EXPECT_EQ(le(bytes, 16 + 3 * 80, 8), 1005u);

  EXPECT_FALSE(ring.write_csv(dir.str("missing/trace.csv"), 0).has_value());
  EXPECT_FALSE(ring.write_fingerprints(dir.path().string()).has_value()) << "a folder is no file";
}

TEST(InsnRing, CyclesAtAnAddressOldestFirst) {
  InsnRing ring(8);
  for (std::uint32_t n = 0; n < 10; ++n) {
    ring.append(sample(n)); // pc cycles through three addresses
  }
  // The ring holds samples 2 to 9. This address belongs to 1, 4 and 7, and 1 has been overwritten.
  EXPECT_EQ(ring.cycles_at(0x08000004, 10), (std::vector<std::uint64_t>{1004, 1007}));
  // Here the limit keeps the oldest match, 3 out of 3, 6 and 9, whereas write_csv keeps the
  // newest.
  EXPECT_EQ(ring.cycles_at(0x08000000, 1), (std::vector<std::uint64_t>{1003}));
  EXPECT_TRUE(ring.cycles_at(0x09000000, 10).empty());
}

// On, every interpreted instruction leaves a sample of the state it ran
// from; a restored machine starts a new history.
TEST(InsnTrace, SamplesEveryInstructionOfARunningGuest) {
  trace_configure({}, true);
  test::TestMachine m({trace_targets.begin(), trace_targets.end()}, minimal_bios_image());
  std::vector<std::pair<std::uint32_t, std::uint64_t>> seen; // pc and clock before each step
  for (int i = 0; i < 400; ++i) {
    // Noted before the step, because a sample records the state an instruction starts from, not
    // the one it leaves.
    seen.emplace_back(armv4t::g_cpu.R[15], g_runtime_clock.cycles_elapsed);
    machine_step();
  }
  ASSERT_EQ(insn_ring().size(), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    ASSERT_EQ(insn_ring().at(i).pc, seen[i].first) << i;
    ASSERT_EQ(insn_ring().at(i).cycles, seen[i].second) << i;
  }
  EXPECT_EQ(insn_ring().at(0).pc, 0u) << "the reset vector";
  runtime_resume_after_restore();
  EXPECT_EQ(insn_ring().size(), 0u);
  // The trace setting is global, so it is switched off again for later tests.
  trace_configure({}, false);
}

} // namespace
} // namespace velmora

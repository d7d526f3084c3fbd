// The interrupt and software-interrupt logs as CSV files.

#include <gtest/gtest.h>

#include <sstream>

#include "csv_rows.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/interrupt_log_files.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

// The file keeps the newest entries and numbers its rows from 0.
TEST(InterruptLogFiles, IrqLogKeepsTheNewestEntries) {
  // The log is shared by the whole process, so entries from earlier tests must go first.
  irq_log().clear();
  const std::uint64_t total = LogRing<IrqLogEntry>::kCapacity + 5;
  for (std::uint64_t i = 0; i < total; ++i) {
    irq_log().append({i, static_cast<std::uint16_t>(1u << (i % 14)), 0x08000100, 0x1F, i % 2 == 1});
  }
  test::TempDir dir;
  EXPECT_EQ(irq_log_csv(dir.str("irq.csv")), LogRing<IrqLogEntry>::kCapacity);
  const auto lines = test::text_lines(test::read_text(dir.str("irq.csv")));
  ASSERT_EQ(lines.size(), LogRing<IrqLogEntry>::kCapacity + 1);
  EXPECT_EQ(lines[0], "seq,cycles,src,ret,cpsr,from_halt");
  // Five entries too many push out 0 to 4, so the first row is entry 5: source 1 << 5 = 0x0020,
  // and odd, so from_halt is 1.
  EXPECT_EQ(lines[1], "0,5,0x0020,0x08000100,0x0000001f,1");
  // The last entry is 131076, and 131076 % 14 = 8 gives source 0x0100.
  EXPECT_EQ(lines.back(), "131071,131076,0x0100,0x08000100,0x0000001f,0");
  irq_log().clear();
  // An empty log still writes its header and returns 0, unlike a failed write, which returns no
  // value.
  EXPECT_EQ(irq_log_csv(dir.str("empty.csv")), 0u);
  EXPECT_EQ(test::read_text(dir.str("empty.csv")), "seq,cycles,src,ret,cpsr,from_halt\n");
  EXPECT_FALSE(irq_log_csv(dir.path().string()).has_value()) << "a folder is no file";
}

TEST(InterruptLogFiles, SwiLogRows) {
  swi_log().clear();
  // The imm column is decimal, so 0x060000 appears as 393216, while ret and the registers are
  // eight-digit hex.
  swi_log().append({77, 0x060000, 0x08000204, 10, 3, 0xFFFFFFFF, 0x08000100, 0x03007F00});
  test::TempDir dir;
  EXPECT_EQ(swi_log_csv(dir.str("swi.csv")), 1u);
  EXPECT_EQ(test::read_text(dir.str("swi.csv")),
            "seq,cycles,imm,ret,r0,r1,r2,lr,iwflags\n"
            "0,77,393216,0x08000204,0x0000000a,0x00000003,0xffffffff,0x08000100,0x03007f00\n");
  swi_log().clear();
}

} // namespace
} // namespace velmora

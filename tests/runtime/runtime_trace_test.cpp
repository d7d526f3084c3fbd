// The runtime trace: its ring, its dump format, and the events a running
// guest produces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "armv4t/cpu_state.hpp"
#include "armv4t/symbols.hpp"
#include "interrupts.hpp"
#include "runtime/clock.hpp"
#include "runtime/interpret.hpp"
#include "runtime/minimal_bios.hpp"
#include "runtime/runtime_trace.hpp"
#include "test_machine.hpp"
#include "trace_targets.hpp"

namespace velmora {
namespace {

RuntimeTraceConfig trace_on() {
  RuntimeTraceConfig c;
  c.enabled = true;
  return c;
}

// The stream position after the dump gives the text length, so ftell has to come before rewind.
// The resize to what fread returned drops any bytes that were not read back.
std::string dump_text(std::uint32_t n) {
  std::FILE* f = std::tmpfile();
  trace_dump_to(f, n);
  std::string text(static_cast<std::size_t>(std::ftell(f)), '\0');
  std::rewind(f);
  text.resize(std::fread(text.data(), 1, text.size(), f));
  std::fclose(f);
  return text;
}

class RuntimeTrace : public ::testing::Test {
protected:
  // The trace settings and symbol tables are globals that outlive a test. Resetting them here lets
  // a test that never calls trace_configure start with the trace off.
  void TearDown() override {
    trace_configure({}, false);
    armv4t::g_symbol_tables = {};
  }
};

TEST_F(RuntimeTrace, RingKeepsTheNewestEventsOldestFirst) {
  trace_configure(trace_on(), false);
  // Ten events more than the ring holds. Sequence numbers start at 1 and run to total, so events 1
  // to 10 are overwritten and 11 becomes the oldest one left.
  const auto total = static_cast<std::uint32_t>(kRuntimeTraceCapacity + 10);
  for (std::uint32_t i = 0; i < total; ++i) {
    runtime_trace_event(RUNTIME_TRACE_BRANCH, i, i + 4, 0, 0);
  }
  EXPECT_EQ(trace_count(), kRuntimeTraceCapacity);
  // The newest three are total - 2, total - 1 and total. Each pc is the loop index, one less than
  // its sequence number, so the last pc is total - 1.
  const auto last = trace_copy(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].seq, total - 2);
  EXPECT_EQ(last[2].seq, total);
  EXPECT_EQ(last[2].pc, total - 1);
  // Asking for more than the ring holds returns just what is there.
  const auto all = trace_copy(1'000'000);
  ASSERT_EQ(all.size(), kRuntimeTraceCapacity);
  EXPECT_EQ(all.front().seq, 11u);
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) { return a.seq < b.seq; }));
}

TEST_F(RuntimeTrace, OffRecordsNothingAndDumpsOnlyItsHeader) {
  runtime_trace_event(RUNTIME_TRACE_BRANCH, 1, 2, 3, 4);
  EXPECT_EQ(trace_count(), 0u);
  EXPECT_EQ(dump_text(160), "runtime_trace: last 0 event(s)\n");
}

TEST_F(RuntimeTrace, DumpLinesCarryEveryFieldAndKnownSymbols) {
  // Static storage keeps the records alive until TearDown clears the tables, after this body's
  // locals are gone.
  static const armv4t::SymbolRecord code[] = {{0x08000000, "entry"}};
  static const armv4t::SymbolRecord data[] = {{0x03000100, "counter", 4}};
  armv4t::g_symbol_tables.code = code;
  armv4t::g_symbol_tables.data = data;
  trace_configure(trace_on(), false);
  armv4t::CpuState& cpu = armv4t::g_cpu;
  cpu = armv4t::CpuState{};
  // A different value in each register exposes swapped columns: R[13] must print as sp=0x10D and
  // R[14] as lr=0x10E. The pc column comes from the event's argument, not from R[15], which holds
  // 0x10F here.
  for (std::uint32_t i = 0; i < 16; ++i) {
    cpu.R[i] = 0x100 + i;
  }
  cpu.cpsr = 0x6000001F;
  g_runtime_clock.cycles_elapsed = 1234;
  runtime_trace_event(RUNTIME_TRACE_MEM_WRITE, 0x08000010, 0x03000100, 0xCAFE, 4);
  // Kind 99 has no name, and neither address falls inside a known symbol: 0x02000000 lies below
  // entry and 0x04000000 is past the four bytes of counter. The line therefore prints unknown and
  // leaves out the angle brackets.
  runtime_trace_event(99, 0x02000000, 0x04000000, 1, 0x1F);
  EXPECT_EQ(
      dump_text(5),
      "runtime_trace: last 2 event(s)\n"
      "  #1 mem_w    pc=0x08000010 <entry+0x10> cpsr=0x6000001F addr=0x03000100 <counter+0x0> "
      "value=0x0000CAFE "
      "aux=0x4 r0=0x00000100 r1=0x00000101 r2=0x00000102 r3=0x00000103 r4=0x00000104 r5=0x00000105 "
      "r12=0x0000010C sp=0x0000010D lr=0x0000010E\n"
      "  #2 unknown  pc=0x02000000 cpsr=0x6000001F addr=0x04000000 value=0x00000001 aux=0x1F r0=0x00000100 "
      "r1=0x00000101 r2=0x00000102 r3=0x00000103 r4=0x00000104 r5=0x00000105 r12=0x0000010C sp=0x0000010D "
      "lr=0x0000010E\n");
  // The dump has no cycle column, so the time stamp is checked on the record itself.
  EXPECT_EQ(trace_copy(1)[0].cycles, 1234u);
}

TEST_F(RuntimeTrace, KindNames) {
  const char* expected[] = {"unknown", "dispatch", "exchange", "swi",   "mem_w",
                            "branch",  "irq",      "call",     "mem_r", "unknown"};
  // Kinds 1 to 8 have names; 0 and 9 test the values just outside that range.
  for (std::uint32_t kind = 0; kind < 10; ++kind) {
    EXPECT_STREQ(runtime_trace_kind_name(kind), expected[kind]) << kind;
  }
}

// Every kind of event from a guest that runs through the machine's own
// paths: stores to IWRAM must not slip past on the direct page pointers.
TEST_F(RuntimeTrace, GuestFlowStoresLoadsAndSwisAreRecorded) {
  // Switched on before the machine exists, so recording covers the guest from its first step out
  // of reset.
  trace_configure(trace_on(), false);
  test::TestMachine m({trace_targets.begin(), trace_targets.end()}, minimal_bios_image());
  EXPECT_FALSE(runtime_runs_freely()) << "the trace must see every instruction";
  ASSERT_TRUE(m.run_until([&] { return m.word(0x03000100) >= 2; }, 1'000'000));
  const auto events = trace_copy(kRuntimeTraceCapacity);
  // The exact counts below need the whole run to fit in the ring, since a longer one would
  // overwrite its early events.
  auto count = [&](auto match) { return std::count_if(events.begin(), events.end(), match); };
  // The branch goes back from 0x080000C8 to 0x080000C4 and is recorded only when taken: 199 events
  // fit a loop of 200 passes whose last one falls through.
  EXPECT_EQ(count([](auto& e) {
              return e.kind == RUNTIME_TRACE_BRANCH && e.pc == 0x080000C8 && e.addr == 0x080000C4;
            }),
            199);
  EXPECT_EQ(count([](auto& e) { return e.kind == RUNTIME_TRACE_CALL && e.pc == 0x080000CC; }), 1);
  // The pc filter leaves out exchanges made by BIOS code, which runs below the cartridge
  // addresses.
  EXPECT_EQ(count([](auto& e) { return e.kind == RUNTIME_TRACE_EXCHANGE && e.pc >= 0x08000000; }), 2);
  EXPECT_EQ(count([](auto& e) {
              return e.kind == RUNTIME_TRACE_MEM_WRITE && e.addr == 0x03000100 && e.value == 1 && e.aux == 4;
            }),
            1);
  // A store into BIOS space cannot change the ROM there but is still recorded.
  EXPECT_EQ(count([](auto& e) { return e.kind == RUNTIME_TRACE_MEM_WRITE && e.addr == 0x00000010; }), 1);
  EXPECT_EQ(
      count([](auto& e) { return e.kind == RUNTIME_TRACE_MEM_READ && e.addr == 0x0E000000 && e.aux == 1; }),
      1);
  EXPECT_GE(count([](auto& e) { return e.kind == RUNTIME_TRACE_SWI && e.value == 6; }), 1);
  EXPECT_EQ(count([](auto& e) {
              const bool jump = e.kind == RUNTIME_TRACE_BRANCH || e.kind == RUNTIME_TRACE_CALL ||
                                e.kind == RUNTIME_TRACE_EXCHANGE;
              return jump && e.addr == e.pc;
            }),
            0)
      << "an SWI is no jump to itself";
}

TEST_F(RuntimeTrace, InterruptEntriesAreRecorded) {
  trace_configure(trace_on(), false);
  test::TestMachine m({interrupts.begin(), interrupts.end()}, minimal_bios_image());
  // Building the machine cleared the interrupt counters, so entries from an earlier test cannot
  // end this run at once.
  ASSERT_TRUE(m.run_until([&] { return armv4t::g_irq_counters.entries > 0; }, 2'000'000));
  const auto events = trace_copy(kRuntimeTraceCapacity);
  const auto irq =
      std::find_if(events.begin(), events.end(), [](auto& e) { return e.kind == RUNTIME_TRACE_IRQ; });
  ASSERT_NE(irq, events.end());
  EXPECT_EQ(irq->addr, 0x18u) << "the interrupt vector";
  EXPECT_NE(irq->value, 0u) << "the sources IE AND IF";
}

} // namespace
} // namespace velmora

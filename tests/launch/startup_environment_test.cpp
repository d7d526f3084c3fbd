/*
 * Sets process environment variables, has the readers turn them into typed records, and checks how
 * unset, empty, zero, malformed and out-of-range text is read. The flow runs from a scoped
 * variable to a read function and then to a record field; the BIOS, fast-path and view tests go
 * one step further and lay the record over launch options, settings or a width. The environment is
 * shared by the whole process, so each scoped variable must be alive before the read and ends with
 * its block. Most expectations exist to keep apart rules that agree on ordinary values and differ
 * on "", "00" or "10".
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "captured_output.hpp"
#include "environment.hpp"
#include "launch/environment_rules.hpp"
#include "launch/player_settings.hpp"
#include "launch/startup_environment.hpp"

namespace velmora {
namespace {

using test::ScopedEnv;

// Several variables set or unset together.
using Variables = std::vector<std::pair<const char*, std::optional<std::string>>>;
// Holds one ScopedEnv per pair for its own lifetime, with nullopt meaning the variable is unset.
// It has to be a named local: a temporary would end at the semicolon, before the reader runs.
class ScopedVariables {
public:
  // Applies the pairs in list order, so a name listed twice ends with its last value.
  explicit ScopedVariables(const Variables& variables) {
    for (const auto& [name, value] : variables) {
      scoped_.emplace_back(name, value);
    }
  }

private:
  // A deque builds each ScopedEnv in place and never relocates the earlier ones when it grows, so
  // the element type needs no copy or move. A vector would demand one.
  std::deque<ScopedEnv> scoped_;
};

constexpr const char* kVar = "TESSALY_TEST_READING";

// Runs one variable through six readers. The results are compared as optionals, so unset (nullopt)
// stays distinct from a plain false, and a reader that returned false for an unset variable would
// fail the first row.
TEST(EnvReadings, EachRuleReadsItsOwnWay) {
  struct Case {
    std::optional<std::string> value;
    std::optional<bool> truthy, not_zero, is_one, not_exactly_zero;
    std::optional<std::string> non_empty;
  };
  // Two rows separate most of the rules. "00" is off for not_zero, which goes by the first
  // character, but on for not_exactly_zero, which compares the whole text; "10" is on for is_one,
  // as a leading '1' is enough. The empty string splits truthy (false) from not_zero (true), and
  // non_empty gives nullopt for it just as for an unset variable.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", false, true, false, true, std::nullopt},
      {"0", false, false, false, false, "0"},
      {"00", false, false, false, true, "00"},
      {"0 ", false, false, false, true, "0 "},
      {"1", true, true, true, true, "1"},
      {"yes", true, true, false, true, "yes"},
      {"10", true, true, true, true, "10"},
  };
  for (const Case& c : cases) {
    ScopedEnv env(kVar, c.value);
    // The quotes make "" and the trailing blank of "0 " visible in a failure message, and tell an
    // empty value from an unset one.
    const std::string label = c.value ? '"' + *c.value + '"' : "unset";
    EXPECT_EQ(env_truthy(kVar), c.truthy) << label;
    EXPECT_EQ(env_not_zero(kVar), c.not_zero) << label;
    EXPECT_EQ(env_is_one(kVar), c.is_one) << label;
    EXPECT_EQ(env_not_exactly_zero(kVar), c.not_exactly_zero) << label;
    EXPECT_EQ(env_non_empty(kVar), c.non_empty) << label;
    // The raw reader must hand back the text unchanged, so the input doubles as the expected
    // value: "" comes back as an empty string, not as nullopt.
    EXPECT_EQ(env_set(kVar), c.value) << label;
  }
}

TEST(StartupEnvironment, EmptyBiosHleSwitchesItOffOverTheCommandLine) {
  ScopedEnv hle("VELMORA_BIOS_HLE", "");
  ScopedEnv skip("VELMORA_BIOS_SKIP_INTRO", "1");
  // Unset explicitly, because a value inherited from the shell that runs the tests would otherwise
  // decide the result.
  ScopedEnv keep("VELMORA_BIOS_HLE_KEEP_INTRO", std::nullopt);
  LaunchOptions options;
  // Both flags start on so that the two outcomes differ: the empty variable has to clear the
  // first, and the unset one has to leave the second alone.
  options.bios_hle = true;
  options.hle_keep_intro = true;
  apply_bios_environment(read_startup_environment(), options);
  EXPECT_FALSE(options.bios_hle);
  EXPECT_TRUE(options.hle_keep_intro); // unset leaves the earlier layers
  EXPECT_EQ(options.skip_intro, 1);
}

// Three switches with three readings: an empty value counts as on for the mouse, "0" is off for
// the blend, and "yes" is off for combat skipping because it does not begin with '1'.
TEST(StartupEnvironment, EmptyMouseValueTurnsMouseOn) {
  ScopedEnv mouse("VELMORA_MOUSE", "");
  ScopedEnv blend("VELMORA_FRAME_BLEND", "0");
  ScopedEnv combat("VELMORA_SKIP_COMBAT", "yes");
  const StartupEnvironment env = read_startup_environment();
  EXPECT_EQ(env.mouse, true);
  EXPECT_EQ(env.frame_blend, false);
  EXPECT_EQ(env.skip_combat, false);
}

// The native fast paths' switches are on when their value starts with
// '1' and then override the settings file either way; unset, the file
// stands.
TEST(StartupEnvironment, FastPathSwitchesOverrideTheSettingsWhenSet) {
  ScopedEnv path("VELMORA_FAST_PATH", "1x");
  ScopedEnv graphics("VELMORA_NATIVE_GRAPHICS", "yes");
  ScopedEnv ai("VELMORA_NATIVE_AI", std::nullopt);
  const StartupEnvironment env = read_startup_environment();
  EXPECT_EQ(env.fast_path, true);
  EXPECT_EQ(env.native_graphics, false);
  EXPECT_EQ(env.native_ai, std::nullopt);
  SettingsRecord settings;
  // Both start on, so "yes" has to turn graphics off, while the AI switch can only stay on if its
  // unset variable leaves the record untouched.
  settings.native_graphics = settings.native_ai = true;
  apply_fast_path_environment(env, settings);
  const FastPathSwitches switches = fast_path_switches_from(settings);
  EXPECT_TRUE(switches.fast_path);
  EXPECT_FALSE(switches.native_graphics);
  EXPECT_TRUE(switches.native_ai);
}

// Numbers are read from the front of the text and the rest is dropped, so "5000junk" gives 5000
// and "0.25x" gives 0.25. A number out of range is refused, not clamped: "65536" leaves the port
// at 9 instead of 65535, and "4.5" leaves the zoom at 1.0. The zoom 0.25 is accepted while 0.2 is
// not.
TEST(StartupEnvironment, ViewVariablesIgnoreOutOfRangeNumbers) {
  const struct {
    const char* port;
    const char* zoom;
    int expected_port;
    float expected_zoom;
  } cases[] = {
      {"5000", "2", 5000, 2.0f}, {"5000junk", "0.25x", 5000, 0.25f}, {"0", "0.2", 9, 1.0f},
      {"65536", "4.5", 9, 1.0f}, {"port", "zoom", 9, 1.0f},
  };
  for (const auto& c : cases) {
    ScopedEnv port("VELMORA_TCP_OBSERVE", c.port);
    ScopedEnv zoom("VELMORA_VIEW_ZOOM", c.zoom);
    ScopedEnv touch("VELMORA_TOUCH_EMULATION", "1");
    LaunchOptions options;
    // A value that no row supplies, so finding 9 afterwards shows the variable was ignored. The
    // zoom has no such marker; its refused rows expect the 1.0 that a fresh LaunchOptions holds.
    options.tcp_observe_port = 9;
    apply_view_environment(read_startup_environment(), options);
    EXPECT_EQ(options.tcp_observe_port, c.expected_port) << c.port;
    EXPECT_FLOAT_EQ(options.view_zoom, c.expected_zoom) << c.zoom;
    EXPECT_TRUE(options.touch_emulation);
  }
}

TEST(StartupEnvironment, ViewWidthWarnsUnlessQuietAndWidescreenWins) {
  ScopedEnv width("VELMORA_VIEW_WIDTH", "200");
  ScopedEnv wide("VELMORA_WIDESCREEN", std::nullopt);
  const StartupEnvironment env = read_startup_environment();
  // The second argument is the width that stands when the variable is refused, so 200 yields 300.
  // The third silences the warning.
  const auto loud = test::capture_output([&] { return apply_view_width_environment(env, 300, false); });
  EXPECT_EQ(loud.result, 300);
  EXPECT_EQ(loud.err, "[velmora:runtime] ignoring invalid VELMORA_VIEW_WIDTH='200' (expected >= 240)\n");
  const auto quiet = test::capture_output([&] { return apply_view_width_environment(env, 300, true); });
  EXPECT_EQ(quiet.err, "");

  // These overlay the earlier variables of the same name, which are still alive; locals end in
  // reverse order, so the layers come off last first. The environment must be read again, as env
  // was filled before the change.
  ScopedEnv width2("VELMORA_VIEW_WIDTH", "400");
  ScopedEnv wide2("VELMORA_WIDESCREEN", "40");
  // The widescreen number wins over the explicit 400: 240 + 2 x 40 = 320. Below, the negative "-2"
  // is passed over and the explicit width applies.
  EXPECT_EQ(apply_view_width_environment(read_startup_environment(), 240, true), 320);
  ScopedEnv wide3("VELMORA_WIDESCREEN", "-2");
  EXPECT_EQ(apply_view_width_environment(read_startup_environment(), 240, true), 400);
}

// An empty value means something different for nearly every variable here: the trace is switched
// on with its default path, presenting in place is on, the save type stays an empty text, and
// input recording gets no path at all.
TEST(StartupEnvironment, DefaultsAndSpecialReadings) {
  ScopedEnv trace("VELMORA_WRAM_TRACE", "");
  ScopedEnv lo("VELMORA_WRAM_TRACE_LO", "0x03000000x");
  ScopedEnv pip("VELMORA_PRESENT_IN_PLACE", "");
  ScopedEnv pacing("VELMORA_TESSALY_PACING", "0ff");
  ScopedEnv prof("VELMORA_PHASE_PROF", "00");
  ScopedEnv dumps("VELMORA_FRAMEDUMP_DIR", "/tmp/dumps");
  ScopedEnv start("VELMORA_FRAMEDUMP_START", std::nullopt);
  ScopedEnv count("VELMORA_FRAMEDUMP_COUNT", "12frames");
  ScopedEnv save_type("VELMORA_SAVE_TYPE", "");
  ScopedEnv strategy("VELMORA_BOSS_STRATEGY", std::nullopt);
  ScopedEnv record("VELMORA_INPUT_RECORD", "");
  const StartupEnvironment env = read_startup_environment();
  // An assertion rather than an expectation, since the lines below dereference the optional.
  ASSERT_TRUE(env.memory_trace);
  EXPECT_EQ(env.memory_trace->path, "velmora_trace.jsonl");
  EXPECT_EQ(env.memory_trace->low, 0x03000000u);
  EXPECT_EQ(env.memory_trace->high, 0xFFFFFFFFu);
  EXPECT_TRUE(env.present_in_place);
  EXPECT_FALSE(env.tessaly_pacing);
  EXPECT_TRUE(env.phase_prof); // only exactly "0" is off
  ASSERT_TRUE(env.frame_dump);
  EXPECT_EQ(env.frame_dump->start, 0u);
  EXPECT_EQ(env.frame_dump->count, 12u);
  EXPECT_EQ(env.save_type, "");
  EXPECT_EQ(env.boss_strategy, "golem_attempt");
  EXPECT_FALSE(env.input_record);
}

// The folder is the switch: a start number alone produces no dump.
TEST(StartupEnvironment, FrameDumpsNeedTheirFolder) {
  ScopedVariables none({{"VELMORA_FRAMEDUMP_DIR", std::nullopt}, {"VELMORA_FRAMEDUMP_START", "5"}});
  EXPECT_FALSE(read_startup_environment().frame_dump);
  const struct {
    const char* start;
    const char* count;
    std::uint64_t expected_start, expected_count;
  } cases[] = {
      {"0x10 frames", "12abc", 16, 12}, {nullptr, nullptr, 0, 200}, {"x", "-3", 0, 0}, {"7", "0", 7, 0}};
  for (const auto& c : cases) {
    ScopedVariables set(
        {{"VELMORA_FRAMEDUMP_DIR", "/tmp/dumps"},
         {"VELMORA_FRAMEDUMP_START", c.start ? std::optional<std::string>(c.start) : std::nullopt},
         {"VELMORA_FRAMEDUMP_COUNT", c.count ? std::optional<std::string>(c.count) : std::nullopt}});
    const auto dumps = read_startup_environment().frame_dump;
    ASSERT_TRUE(dumps);
    EXPECT_EQ(dumps->directory, "/tmp/dumps");
    EXPECT_EQ(dumps->start, c.expected_start) << (c.start ? c.start : "unset");
    EXPECT_EQ(dumps->count, c.expected_count) << (c.count ? c.count : "unset");
  }
}

// A lower bound without the trace variable starts nothing. Once tracing is on, the 33-bit bound
// ends at 0xFFFFFFFF and the upper bound is read up to the first character that is not a hex
// digit, the 'j'.
TEST(StartupEnvironment, MemoryTraceBoundsAreClampedTo32Bits) {
  ScopedVariables unset({{"VELMORA_WRAM_TRACE", std::nullopt}, {"VELMORA_WRAM_TRACE_LO", "0x100"}});
  EXPECT_FALSE(read_startup_environment().memory_trace);
  ScopedVariables set({{"VELMORA_WRAM_TRACE", "t.jsonl"},
                       {"VELMORA_WRAM_TRACE_LO", "0x1FFFFFFFF"},
                       {"VELMORA_WRAM_TRACE_HI", "0x070003FFjunk"}});
  const auto trace = read_startup_environment().memory_trace;
  ASSERT_TRUE(trace);
  EXPECT_EQ(trace->path, "t.jsonl");
  EXPECT_EQ(trace->low, 0xFFFFFFFFu);
  EXPECT_EQ(trace->high, 0x070003FFu);
}

// Here empty counts as absent for the recording path but as present for the demo input, which must
// come back as "" and not as missing.
TEST(StartupEnvironment, InputAutomationTakesNonEmptyPathsAndAnyDemoValue) {
  ScopedVariables set({{"VELMORA_INPUT_RECORD", ""},
                       {"VELMORA_INPUT_REPLAY", "r.trace"},
                       {"VELMORA_ASSIST_SCRIPT", std::nullopt},
                       {"VELMORA_DEMO_INPUT", ""},
                       {"VELMORA_BOSS_STRATEGY", "wait"}});
  const StartupEnvironment env = read_startup_environment();
  EXPECT_FALSE(env.input_record);
  EXPECT_EQ(env.input_replay, "r.trace");
  EXPECT_FALSE(env.assist_script);
  EXPECT_EQ(env.demo_input, "");
  EXPECT_EQ(env.boss_strategy, "wait");
}

// Three number styles side by side. The epoch must be a number throughout, so "12x" is dropped
// whole, though "-5" is valid. The level is forced into 0 to 255: "300" gives 255, "-1" gives 0,
// and so does "dark". The gyro value is a sweep only for the exact word; "sweeps" is taken as a
// number and gives 0.
TEST(DeviceEnvironment, CartridgeOverridesReadTheirNumbersAsBefore) {
  const struct {
    const char* epoch;
    std::optional<std::int64_t> expected_epoch;
    const char* level;
    std::optional<int> expected_level;
    const char* gyro;
    bool expected_sweep;
    std::int32_t expected_gyro;
  } cases[] = {
      {"86400", 86400, "0x40", 64, "sweep", true, 0},
      {"12x", std::nullopt, "300", 255, "0x10", false, 16},
      {"", std::nullopt, "-1", 0, "-20", false, -20},
      {"-5", -5, "dark", 0, "sweeps", false, 0},
  };
  for (const auto& c : cases) {
    ScopedVariables set(
        {{"RECOMP_RTC_EPOCH", c.epoch}, {"RECOMP_SOLAR_FIXED", c.level}, {"VELMORA_GYRO_TEST", c.gyro}});
    const gba::CartridgeDeviceOverrides o = read_device_environment().cartridge;
    EXPECT_EQ(o.rtc.epoch, c.expected_epoch) << c.epoch;
    ASSERT_TRUE(o.solar.level) << c.level;
    EXPECT_EQ(*o.solar.level, *c.expected_level) << c.level;
    ASSERT_TRUE(o.gyro_test) << c.gyro;
    EXPECT_EQ(o.gyro_test->sweep, c.expected_sweep) << c.gyro;
    EXPECT_EQ(o.gyro_test->value, c.expected_gyro) << c.gyro;
  }
  // Each row's variables ended with its pass through the loop. With these unset, the optionals
  // must be empty, which differs from holding 0.
  ScopedVariables unset({{"RECOMP_RTC_EPOCH", std::nullopt},
                         {"RECOMP_SOLAR_FIXED", std::nullopt},
                         {"VELMORA_GYRO_TEST", std::nullopt},
                         {"RECOMP_RTC_OFF", ""},
                         {"RECOMP_TRACE_RTC", std::nullopt},
                         {"RECOMP_SOLAR_OFF", "0"}});
  const gba::CartridgeDeviceOverrides o = read_device_environment().cartridge;
  EXPECT_FALSE(o.rtc.epoch);
  EXPECT_FALSE(o.solar.level);
  EXPECT_FALSE(o.gyro_test);
  EXPECT_TRUE(o.rtc.off); // set at all, even empty
  EXPECT_FALSE(o.rtc.trace);
  EXPECT_TRUE(o.solar.off); // set at all, even "0"
}

// Each row sets one variable while the others are cleared, and checks all five fields, so a switch
// that also moved a neighbour's field would fail. Two variables feed mmio_capture by different
// rules: VELMORA_MMIO_CAP is on when empty and off at "0", whereas VELMORA_MMIO_DUMP needs a
// non-empty text.
TEST(DeviceEnvironment, EachSwitchKeepsItsRule) {
  const struct {
    const char* name;
    const char* value;
    bool log_unmapped, verbose_io, fifo_trace, mmio_capture;
    std::optional<bool> shadow;
  } cases[] = {
      {"VELMORA_LOG_UNMAPPED", "0", true, false, false, false, std::nullopt},
      {"VELMORA_VERBOSE_IO_WARNINGS", "", false, true, false, false, std::nullopt},
      {"VELMORA_VERBOSE_IO_WARNINGS", "0", false, false, false, false, std::nullopt},
      {"VELMORA_AUDIO_FIFO_TRACE", "", false, false, false, false, std::nullopt},
      {"VELMORA_AUDIO_FIFO_TRACE", "1", false, false, true, false, std::nullopt},
      {"VELMORA_MMIO_CAP", "", false, false, false, true, std::nullopt},
      {"VELMORA_MMIO_CAP", "0", false, false, false, false, std::nullopt},
      {"VELMORA_MMIO_DUMP", "", false, false, false, false, std::nullopt},
      {"VELMORA_MMIO_DUMP", "io.csv", false, false, false, true, std::nullopt},
      {"VELMORA_AUDIO_SHADOW", "0", false, false, false, false, false},
      {"VELMORA_AUDIO_SHADOW", "", false, false, false, false, true},
      {"VELMORA_AUDIO_SHADOW", "00", false, false, false, false, true},
      {"VELMORA_AUDIO_SHADOW", "0 ", false, false, false, false, true},
      {"VELMORA_AUDIO_SHADOW", "no", false, false, false, false, true},
  };
  // Built from the table so that a variable added as a new row is cleared too. Names repeat, which
  // does no harm as every entry is unset.
  Variables all;
  for (const auto& c : cases) {
    all.emplace_back(c.name, std::nullopt);
  }
  ScopedVariables cleared(all);
  const DeviceEnvironment none = read_device_environment();
  // In this chain audio_shadow counts as true whenever it holds a value, even false, so the check
  // demands that it be empty.
  EXPECT_FALSE(none.bus.log_unmapped || none.bus.verbose_io_warnings || none.bus.audio_fifo_trace ||
               none.mmio_capture || none.audio_shadow);
  for (const auto& c : cases) {
    // Ends with the row and so returns the variable to its cleared state. The second row relies on
    // this: it expects log_unmapped off right after the first row switched it on.
    ScopedEnv one(c.name, c.value);
    const DeviceEnvironment env = read_device_environment();
    const std::string label = std::string(c.name) + "=\"" + c.value + '"';
    EXPECT_EQ(env.bus.log_unmapped, c.log_unmapped) << label;
    EXPECT_EQ(env.bus.verbose_io_warnings, c.verbose_io) << label;
    EXPECT_EQ(env.bus.audio_fifo_trace, c.fifo_trace) << label;
    EXPECT_EQ(env.mmio_capture, c.mmio_capture) << label;
    EXPECT_EQ(env.audio_shadow, c.shadow) << label;
  }
}

// Several values are given without the switch they depend on: an upper cycle bound without a lower
// one, and live seconds without sampling. They must have no effect. The yield and the two elisions
// are on by default, unlike the diagnostics.
TEST(RuntimeEnvironment, UnsetIsTheRunThatAsksForNothing) {
  ScopedVariables cleared({{"VELMORA_YIELD_ON_VBLANK", std::nullopt},
                           {"VELMORA_PRESENT_IN_PLACE_CALL_DEPTH", std::nullopt},
                           {"VELMORA_IDLE_ELISION", std::nullopt},
                           {"VELMORA_VCOUNT_SPIN_ELISION", std::nullopt},
                           {"VELMORA_ABORT_ON_IRQ_DEPTH", std::nullopt},
                           {"VELMORA_SWI_LOG", std::nullopt},
                           {"VELMORA_HANG_WATCHDOG", std::nullopt},
                           {"VELMORA_HANG_SECONDS", std::nullopt},
                           {"VELMORA_CYC_LO", std::nullopt},
                           {"VELMORA_CYC_HI", "100"},
                           {"VELMORA_RUNTIME_TRACE", "0"},
                           {"VELMORA_INSN_TRACE", std::nullopt},
                           {"VELMORA_DMA_WATCH_ADDR", std::nullopt},
                           {"VELMORA_SAMPLE", std::nullopt},
                           {"VELMORA_SAMPLE_LIVE_SECONDS", "5"}});
  const RuntimeEnvironment env = read_runtime_environment();
  EXPECT_TRUE(env.yield.vblank_hand_off);
  EXPECT_EQ(env.yield.present_in_place_call_depth, 512u);
  EXPECT_TRUE(env.idle.loops);
  EXPECT_TRUE(env.idle.vcount_spins);
  EXPECT_EQ(env.exceptions.abort_on_irq_depth, 0u);
  EXPECT_FALSE(env.exceptions.swi_log);
  EXPECT_FALSE(env.hang_watchdog.enabled);
  EXPECT_EQ(env.hang_watchdog.seconds, 4u);
  EXPECT_FALSE(env.cycle_probe.enabled); // both bounds are needed
  EXPECT_FALSE(env.trace.runtime.enabled);
  EXPECT_FALSE(env.trace.instructions);
  EXPECT_EQ(env.trace.dma_watch_addr, 0u);
  EXPECT_FALSE(env.sampling_live_seconds);
}

// Negative numbers do not share one fallback: "-5" hang seconds give the default 4, while "-2"
// live seconds give 0. Addresses accept the 0x prefix that the cycle bounds do not.
TEST(RuntimeEnvironment, SetSwitchesReachTheirRecords) {
  ScopedVariables set({{"VELMORA_YIELD_ON_VBLANK", "0"},
                       {"VELMORA_PRESENT_IN_PLACE_CALL_DEPTH", "64"},
                       {"VELMORA_IDLE_ELISION", "00"},
                       {"VELMORA_VCOUNT_SPIN_ELISION", "0"},
                       {"VELMORA_ABORT_ON_IRQ_DEPTH", "3"},
                       {"VELMORA_SWI_LOG", ""},
                       {"VELMORA_HANG_WATCHDOG", ""},
                       {"VELMORA_HANG_SECONDS", "-5"},
                       {"VELMORA_CYC_LO", "10"},
                       {"VELMORA_CYC_HI", "0x20"},
                       {"VELMORA_RUNTIME_TRACE", std::nullopt},
                       {"VELMORA_ABORT_ON_MEM_WRITE_ADDR", "0x03000100"},
                       {"VELMORA_TRACE_DUMP_DEPTH", "0"},
                       {"VELMORA_INSN_TRACE", "yes"},
                       {"VELMORA_DMA_WATCH_ADDR", "0x03000010"},
                       {"VELMORA_SAMPLE", ""},
                       {"VELMORA_SAMPLE_LIVE_SECONDS", "-2"}});
  const RuntimeEnvironment env = read_runtime_environment();
  EXPECT_FALSE(env.yield.vblank_hand_off);
  EXPECT_EQ(env.yield.present_in_place_call_depth, 64u);
  EXPECT_TRUE(env.idle.loops); // only exactly "0" is off
  EXPECT_FALSE(env.idle.vcount_spins);
  EXPECT_EQ(env.exceptions.abort_on_irq_depth, 3u);
  EXPECT_TRUE(env.exceptions.swi_log);
  EXPECT_TRUE(env.hang_watchdog.enabled);
  EXPECT_EQ(env.hang_watchdog.seconds, 4u);
  EXPECT_TRUE(env.cycle_probe.enabled);
  EXPECT_EQ(env.cycle_probe.lo, 10u);
  EXPECT_EQ(env.cycle_probe.hi, 0u);      // decimal only: "0x20" reads as 0
  EXPECT_TRUE(env.trace.runtime.enabled); // any abort switch turns the ring on
  EXPECT_TRUE(env.trace.runtime.abort_on_mem_write);
  EXPECT_EQ(env.trace.runtime.mem_write_addr, 0x03000100u);
  // A dump depth of "0" does not mean no dump: it gives 160.
  EXPECT_EQ(env.trace.runtime.mem_write_dump_depth, 160u);
  EXPECT_TRUE(env.trace.instructions);
  EXPECT_EQ(env.trace.dma_watch_addr, 0x03000010u);
  // Holds 0 rather than being empty: the empty VELMORA_SAMPLE already turns sampling on, so a
  // value must be present.
  EXPECT_EQ(env.sampling_live_seconds, 0u);
}

// Two passes, with the second choosing values that expose the rule behind the first. "1" alone
// cannot tell an exact match from a leading '1', but "10" can.
TEST(GameEnvironment, EachSwitchKeepsItsRule) {
  ScopedVariables set({{"TESSALY_UNIT_MOTION", "0ff"},
                       {"TESSALY_EFFECT_TRACE_PATH", ""},
                       {"VELMORA_TESSALY_PROFILE", "p.csv"},
                       {"VELMORA_TESSALY_PC_SAMPLES", ""},
                       {"TESSALY_FONT", ""},
                       {"WINDIR", "D:/Win"},
                       {"TESSALY_PRESENT_HZ", "120"},
                       {"TESSALY_DITHER_OAM_CACHE", "1"},
                       {"TESSALY_DITHER_OAM_STATS", "1"},
                       {"TESSALY_DITHER_OAM_TIME", "1"},
                       {"TESSALY_ORIGINAL_PORTRAITS", "1"},
                       {"TESSALY_ASSET_DIR", "/art"}});
  const GameEnvironment env = read_game_environment();
  EXPECT_FALSE(env.view.unit_motion);
  EXPECT_EQ(env.view.effect_trace_path, "");
  EXPECT_EQ(env.profile.path, "p.csv");
  EXPECT_TRUE(env.profile.pc_samples); // empty counts as on
  EXPECT_EQ(env.font.forced_path, "");
  EXPECT_EQ(env.font.windows_directory, "D:/Win");
  EXPECT_EQ(env.settings.presentation_hz, 120);
  EXPECT_TRUE(env.settings.sprite_cache);
  EXPECT_TRUE(env.view.marker_statistics);
  EXPECT_TRUE(env.view.marker_time);
  EXPECT_TRUE(env.portraits.original);
  EXPECT_EQ(env.portraits.asset_dir, "/art");

  // Laid over the first set, which stays alive, so a variable not named here, such as WINDIR,
  // keeps its earlier value in the second reading.
  ScopedVariables other({{"TESSALY_UNIT_MOTION", ""},
                         {"VELMORA_TESSALY_PC_SAMPLES", "0"},
                         {"TESSALY_PRESENT_HZ", "121"},
                         {"TESSALY_DITHER_OAM_CACHE", "10"},
                         {"TESSALY_DITHER_OAM_STATS", "10"},
                         {"TESSALY_DITHER_OAM_TIME", ""},
                         {"TESSALY_ORIGINAL_PORTRAITS", "10"},
                         {"TESSALY_ASSET_DIR", ""}});
  const GameEnvironment second = read_game_environment();
  EXPECT_TRUE(second.view.unit_motion);
  EXPECT_FALSE(second.profile.pc_samples);
  // 120 was accepted above; 121 leaves the field empty instead of being lowered to 120.
  EXPECT_FALSE(second.settings.presentation_hz);
  EXPECT_FALSE(second.settings.sprite_cache);  // only exactly "1"
  EXPECT_FALSE(second.view.marker_statistics); // likewise
  EXPECT_FALSE(second.view.marker_time);
  EXPECT_FALSE(second.portraits.original);   // likewise: "10" keeps HD portraits on
  EXPECT_EQ(second.portraits.asset_dir, ""); // empty: the usual folders
}

} // namespace
} // namespace velmora

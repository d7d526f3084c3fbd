// Any code a ROM may carry: the input is the body of a cartridge behind a
// valid header, booted as the program boots a game on our own BIOS with
// its services served natively, and run for a few frames. Whatever the
// guest does, the machine must not crash, read outside its memories or
// take longer than its step budget allows.
//
// A guest the runtime declares fatal on purpose (an instruction the
// interpreter cannot run, runaway interrupt nesting) ends the process in
// the program; here it only ends the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "gba/gba_ppu.hpp"
#include "launch/bios_image.hpp"
#include "launch/launch_options.hpp"
#include "launch/rom_header.hpp"
#include "launch/session.hpp"
#include "launch/startup_environment.hpp"
#include "runtime/call_stack.hpp"
#include "runtime/clock.hpp"
#include "runtime/fatal_exit.hpp"
#include "runtime/machine_step.hpp"
#include "runtime/minimal_bios.hpp"

namespace {

constexpr std::uint64_t kMaxSteps = 600'000;
constexpr std::uint64_t kMaxFrames = 3;

struct GuestFatal {};

// The header in front of the body: "b 0x080000C0", the fixed byte, main
// unit 0.
std::vector<std::uint8_t> rom_with_header(const std::uint8_t* body, std::size_t size) {
  std::vector<std::uint8_t> rom(velmora::kRomHeaderSize, 0);
  rom[0] = 0x2E;
  rom[3] = 0xEA;
  rom[0xB2] = 0x96;
  rom.insert(rom.end(), body, body + size);
  return rom;
}

const velmora::BiosImage& bios() {
  static const velmora::BiosImage image{velmora::minimal_bios_image(), {}};
  return image;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> rom = rom_with_header(data, size);
  const velmora::RomHeaderInfo header = velmora::validate_rom_header(rom.data(), rom.size());
  if (!header.valid) {
    std::abort();
  }
  // What an earlier input left in the runtime's own state.
  armv4t::g_irq_counters = armv4t::IrqCounters{};
  velmora::g_call_stack = velmora::CallReturnStack{};
  velmora::g_runtime_callbacks = velmora::RuntimeCallbacks{};
  velmora::LaunchOptions options;
  options.bios_hle = true;
  options.skip_intro = 1;
  options.quiet = true;
  const velmora::StartupEnvironment env;
  velmora::Machine machine;
  if (!machine.create({options, env, bios(), rom, header, 240, false, {}})) {
    return 0; // e.g. a save signature with a medium the run refuses
  }
  const std::uint64_t first_frame = machine.ppu().frame_counter();
  std::uint64_t steps = 0;
  velmora::set_fatal_exit_hook([] { throw GuestFatal{}; });
  try {
    while (steps < kMaxSteps && machine.ppu().frame_counter() - first_frame < kMaxFrames) {
      const std::uint64_t ran = velmora::machine_run(kMaxSteps - steps);
      if (ran == 0 || ran > kMaxSteps - steps) {
        std::abort(); // a run either moves or overruns its budget
      }
      steps += ran;
    }
  } catch (const GuestFatal&) {
  }
  velmora::set_fatal_exit_hook(nullptr);
  return 0;
}

/*
 * Runs the guest under a debug server and shuts both down in order. CoreRunner executes
 * run_debug_frame as its frame step, the server turns each request line into a call on the
 * operations table, and a watcher thread turns a stop signal into a server stop. Savestate
 * requests and guest reads go through with_parked, so that they do not overlap a running frame.
 * Once the server returns, the core is ended before the save and the reports are written.
 */
#include "launch/tcp_debug_mode.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "armv4t/cpu_state.hpp"
#include "debug/core_runner.hpp"
#include "debug/debug_commands.hpp"
#include "debug/diagnostic_operations.hpp"
#include "debug/tcp_server.hpp"
#include "debug/touch_commands.hpp"
#include "launch/memory_trace.hpp"
#include "persist/savestate_services.hpp"
#include "platform/stop_signals.hpp"
#include "runtime/clock.hpp"
#include "runtime/machine_step.hpp"

namespace velmora {

namespace {

// Step budget of one frame, so a guest that never reaches VBlank cannot hold the loop forever.
constexpr std::uint64_t kFrameStepLimit = 2'000'000;

CoreSample sample_guest(const Machine& machine) {
  return {armv4t::g_cpu.R[15], armv4t::g_cpu.cpsr, machine.ppu().frame_counter(),
          g_runtime_clock.vblank_starts};
}

} // namespace

// Success is judged by the VBlank count alone, not by the steps used.
bool run_debug_frame(Machine& machine) {
  const std::uint64_t start = g_runtime_clock.vblank_starts;
  std::uint64_t steps = 0;
  while (g_runtime_clock.vblank_starts == start && steps < kFrameStepLimit) {
    // Only the rest of the budget is passed on: after 1,500,000 steps, 500,000 remain.
    steps += machine_run(kFrameStepLimit - steps);
  }
  // Frames end where the hand-off of their VBlank is behind: a savestate
  // taken between frames resumes exactly.
  steps += machine_run_past_vblank_hand_off(kFrameStepLimit - steps);
  machine.battery().flush_if_due(g_runtime_clock.vblank_starts);
  return g_runtime_clock.vblank_starts != start;
}

// Exit status: 128 plus the signal's number after a stop signal, otherwise 0 only if the server
// served and the save was flushed.
int run_tcp_debug_mode(Machine& machine, int port, SavestateServices& savestates,
                       const std::optional<MemoryTraceSettings>& memory_trace_settings) {
  std::optional<MemoryTrace> memory_trace;
  if (memory_trace_settings) {
    memory_trace.emplace();
    if (!memory_trace->open(*memory_trace_settings, machine.bus())) {
      // A trace that cannot be opened is dropped and the session goes on; the frame step then
      // needs to test only the optional.
      memory_trace.reset();
    }
  }
  // Every frame the core runs plays the touch steps that are due.
  TouchCommands touch;
  touch.layer().set_script_clock(true);
  // Declared after the trace and the touch commands its callbacks refer to, so it is destroyed
  // before them.
  CoreRunner core(
      [&] {
        const bool ok = run_debug_frame(machine);
        touch.layer().play_frame();
        if (ok && memory_trace) {
          memory_trace->write_frame(machine.bus());
        }
        return ok;
      },
      [&] { return sample_guest(machine); });

  // A stop signal ends the server as "quit" would: the save is written.
  const platform::StopSignals stop_signals;
  auto state_operation = [&](bool save) {
    // The flag is captured by value because the parameter is gone by the time the operation runs.
    return [&savestates, &core, save](const std::string& path, std::string& error) {
      bool ok = false;
      const bool parked = core.with_parked(
          [&] {
            // The step count is taken while the core is parked, so it belongs to the same moment
            // as the state being saved.
            savestates.note_steps(g_runtime_clock.steps);
            ok = save ? savestates.save_requested_savestate(path, error)
                      : savestates.load_savestate(path, error);
          },
          error);
      return parked && ok;
    };
  };
  DebugOperations ops;
  ops.run_frame = [&core] { return core.step_frame(); };
  ops.stop_requested = [&stop_signals] { return stop_signals.received() != 0; };
  ops.step_instruction = [] { return machine_step(); };
  ops.resume = [&core](std::string&) {
    core.resume();
    return true;
  };
  // Whether the core parked in time shows in the run status this answers.
  ops.pause = [&core](std::string&) {
    core.park();
    return true;
  };
  ops.run_status = [&core] { return core.run_status(); };
  ops.save_state = state_operation(true);
  ops.load_state = state_operation(false);
  ops.pre_handler = [&touch](const JsonValue& request) { return touch.handle(request); };
  ops.with_guest = [&core](const std::function<void()>& read, std::string& error) {
    return core.with_parked(read, error);
  };
  ops.sync_frames = [&core] { return core.frames(); };
  add_diagnostic_operations(ops, machine.bus());
  const DebugMachine target{&machine.bus(), &machine.ppu(), true};

  TcpDebugServer server;
  std::atomic<bool> serving{true};
  // serve() occupies the calling thread, so another one polls for the signal and notices it within
  // about 20 ms. After an ordinary quit the loop ends through the flag instead.
  std::thread watcher([&] {
    while (serving && stop_signals.received() == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server.stop();
  });
  const bool served = server.serve(
      port, [&](std::string_view line, bool& quit) { return debug_response(line, target, ops, quit); });
  // Must be cleared before the join; without a signal the watcher would otherwise loop forever and
  // the join never return.
  serving = false;
  watcher.join();
  core.quit();
  machine.write_io_write_log();
  // The result is kept rather than acted on at once, so the closing outputs are written even when
  // the flush fails.
  const bool flushed = machine.battery().flush();
  machine.write_end_of_run_outputs();
  // The signal takes precedence over the other results: signal 2 gives 130 even after a failed
  // flush.
  if (const int signal_number = stop_signals.received(); signal_number != 0) {
    std::fprintf(stderr, "[velmora:runtime] debug server stopped by %s\n",
                 platform::stop_signal_name(signal_number));
    return 128 + signal_number;
  }
  return served && flushed ? 0 : 1;
}

} // namespace velmora

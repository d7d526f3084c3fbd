/*
 * Answers debug requests over TCP on a separate thread while the window goes on running the guest.
 * The constructor fills ops_, the table debug_response uses to answer each request line.
 * Operations that need the guest or a savestate do not touch the machine from the server thread;
 * they wait in guest_calls_ or savestates_ until the frame loop serves them.
 */
#include "launch/observe_server.hpp"

#include <cstdio>

#include "armv4t/cpu_state.hpp"
#include "debug/debug_commands.hpp"
#include "debug/diagnostic_operations.hpp"
#include "debug/request_line.hpp"
#include "launch/session.hpp"
#include "runtime/clock.hpp"

namespace velmora {

ObserveServer::ObserveServer(Machine& machine) : machine_(machine) {
  ops_.with_guest = [this](const std::function<void()>& read, std::string& error) {
    return guest_calls_.run(read, error);
  };
  ops_.run_status = [this] {
    // Both strings are locals that the queued read fills by reference, so run must not return
    // before the read has finished or been refused. A refused read leaves text empty, and the
    // reply is then built from error.
    std::string text;
    std::string error;
    const bool read = guest_calls_.run(
        [&] {
          char status[160];
          std::snprintf(status, sizeof status,
                        "{\"ok\":true,\"run\":\"windowed\",\"parked\":false,\"pc\":\"0x%08X\",\"frame\":%llu,"
                        "\"vblank_starts\":%llu}",
                        armv4t::g_cpu.R[15], static_cast<unsigned long long>(machine_.ppu().frame_counter()),
                        static_cast<unsigned long long>(g_runtime_clock.vblank_starts));
          text = status;
        },
        error);
    return read ? text : error_response(error);
  };
  // Builds one handler per kind, with kind captured by value because the handler outlives this
  // call.
  auto queued = [this](RemoteSavestateKind kind) {
    return [this, kind](const std::string& path, std::string& error) {
      return savestates_.request(kind, path, error);
    };
  };
  ops_.save_state = queued(RemoteSavestateKind::Save);
  ops_.load_state = queued(RemoteSavestateKind::Load);
  ops_.pre_handler = [this](const JsonValue& request) { return touch_.handle(request); };
  // The window's own pause key and menu pause the game: a second owner of
  // its pause over TCP could leave it stopped with nobody at the window
  // knowing why, so these are refused rather than answered as done.
  ops_.pause = ops_.resume = [](std::string& error) {
    error = "the observe mode does not take pause or continue: the window runs the game (its pause key "
            "pauses it)";
    return false;
  };
  add_diagnostic_operations(ops_, machine_.bus());
}

ObserveServer::~ObserveServer() { stop(); }

void ObserveServer::start(int port) {
  std::fprintf(
      stderr,
      "[velmora:runtime] windowed observe TCP on 127.0.0.1:%d (reads, touch_*, game commands, queued "
      "savestates; no step)\n",
      port);
  const DebugMachine target{&machine_.bus(), &machine_.ppu(), true};
  // The thread keeps its own copy of target, since the local ends when start returns. Call stop
  // before another start: assigning to a joinable std::thread ends the process.
  thread_ = std::thread([this, port, target] {
    server_.serve(port, [this, &target](std::string_view line, bool& quit) {
      return debug_response(line, target, ops_, quit);
    });
  });
}

void ObserveServer::stop() {
  // The queues close before the join because the server thread may be waiting in one of them for a
  // frame loop that has stopped serving.
  guest_calls_.close();
  savestates_.close();
  server_.stop();
  if (thread_.joinable()) {
    thread_.join();
  }
}

} // namespace velmora

#pragma once
// The observe mode: the debug server on its own thread beside the window.
// It reads the guest between frames, holds the client's keys, hands touch
// commands to the touch layer and queues savestates to the window's thread;
// it never steps, pauses or resumes the guest.

#include <memory>
#include <thread>

#include "debug/debug_operations.hpp"
#include "debug/guest_call_queue.hpp"
#include "debug/tcp_server.hpp"
#include "debug/touch_commands.hpp"
#include "persist/remote_savestate_queue.hpp"

namespace velmora {

class Machine;

class ObserveServer {
public:
  explicit ObserveServer(Machine& machine);
  ~ObserveServer();
  ObserveServer(const ObserveServer&) = delete;
  ObserveServer& operator=(const ObserveServer&) = delete;

  // Starts serving 127.0.0.1:`port` on the server thread.
  void start(int port);
  // Withdraws waiting requests, ends the server and joins its thread.
  void stop();

  // What the frame loop serves between frames.
  GuestCallQueue& guest_calls() { return guest_calls_; }
  RemoteSavestateQueue& savestates() { return savestates_; }

private:
  Machine& machine_;
  GuestCallQueue guest_calls_;
  RemoteSavestateQueue savestates_;
  TouchCommands touch_;
  DebugOperations ops_;
  TcpDebugServer server_;
  std::thread thread_;
};

} // namespace velmora

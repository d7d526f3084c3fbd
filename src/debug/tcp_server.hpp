#pragma once
// The debug server's connections on 127.0.0.1: several clients at once,
// served in turn on the calling thread as their sockets become ready, each
// with its own line buffer and queue of answers (client_connection.hpp),
// one answer line per request line in order, until a client sends "quit"
// or stop() is called from another thread. A client that sends half a
// line, nothing, or does not read its answers holds up only itself; a
// connection that speaks HTTP is closed unanswered.

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

#include "debug/client_connection.hpp"

namespace velmora {

// Clients served at once; one more connection replaces the client that
// has been idle longest.
inline constexpr std::size_t kMaxClients = 16;

class TcpDebugServer {
public:
  using Responder = velmora::Responder;

  // Listens on 127.0.0.1:`port` (0: any free port) and serves until quit
  // or stop(). False (the failure printed) when it cannot listen.
  bool serve(int port, const Responder& respond);
  // Safe from another thread: the server returns soon after, once the
  // request being answered is done.
  void stop() { stopping_ = true; }
  // The port being listened on; 0 before listening.
  int port() const { return port_; }

private:
  std::atomic<bool> stopping_{false};
  std::atomic<int> port_{0};
};

// The answers that need no machine: ping, quit and the answer to any
// other command.
std::string basic_command(std::string_view cmd, bool& quit);
// basic_command for the "cmd" of a request line.
std::string basic_response(std::string_view line, bool& quit);

} // namespace velmora

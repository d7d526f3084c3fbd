#pragma once
// The debug server's connection handling: one client at a time on
// 127.0.0.1, one response line per request line, until a client sends
// "quit" or stop() is called from another thread.

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/tcp_socket.hpp"

namespace velmora {

// More than this many bytes without a line end close the client.
inline constexpr std::size_t kMaxRequestLine = 262144;

class TcpDebugServer {
public:
  // The response to one request line (CR and LF removed); `quit` ends the
  // server after the response went out.
  using Responder = std::function<std::string(std::string_view line, bool& quit)>;

  // Listens on 127.0.0.1:`port` (0: any free port) and serves until quit
  // or stop(). False (the failure printed) when it cannot listen.
  bool serve(int port, const Responder& respond);
  // Safe from another thread: the server returns soon after.
  void stop();
  // The port being listened on; 0 before listening.
  int port() const { return port_; }

private:
  void serve_client(platform::SocketHandle client, const Responder& respond, bool& quit);

  std::atomic<platform::SocketHandle> listener_{platform::kNoSocket};
  std::atomic<platform::SocketHandle> client_{platform::kNoSocket};
  std::atomic<bool> stopping_{false};
  std::atomic<int> port_{0};
  std::mutex stop_mutex_; // stop() and the end of serve() on the listener
  bool listener_closed_ = false;
};

// The answers that need no machine: ping, quit and the answer to any
// other command.
std::string basic_command(std::string_view cmd, bool& quit);
// basic_command for the "cmd" of a request line.
std::string basic_response(std::string_view line, bool& quit);

} // namespace velmora

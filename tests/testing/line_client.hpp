#pragma once
// A line-oriented client of the debug server over 127.0.0.1, for tests.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/tcp_socket.hpp"

namespace velmora::test {

class LineClient {
public:
  LineClient() = default;
  ~LineClient() { close(); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Connects, trying again for up to `attempts` x 50 ms while the server
  // is still starting.
  bool connect(int port, int attempts = 400);
  bool send(std::string_view bytes);
  // The next line without its LF; nothing once the server closed, or when
  // no line came within `limit` (a generous bound, so a test that goes
  // wrong fails instead of waiting for ever).
  std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(120));
  // Sends `line` and LF and returns the response line ("" when closed).
  std::string ask(std::string_view line);
  void close();

private:
  platform::SocketHandle socket_ = platform::kNoSocket;
  std::string pending_;
};

// A port nothing listens on right now.
int free_loopback_port();

} // namespace velmora::test

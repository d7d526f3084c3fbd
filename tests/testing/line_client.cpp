/*
 * Talks to a server on the loopback address in lines ended by LF. Received bytes gather in
 * pending_, from which read_line cuts one line at a time, so whatever follows an LF waits for the
 * next call.
 */
#include "line_client.hpp"

#include <chrono>
#include <thread>

namespace velmora::test {

bool LineClient::connect(int port, int attempts) {
  // Also clears pending_, so no text from an earlier connection is read as an answer from the new
  // one.
  close();
  for (int i = 0; i < attempts; ++i) {
    socket_ = platform::connect_loopback(port);
    if (socket_ != platform::kNoSocket) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool LineClient::send(std::string_view bytes) { return platform::send_all(socket_, bytes); }

std::optional<std::string> LineClient::read_line(std::chrono::milliseconds limit) {
  // Fixed once for the whole call, so a server that sends a line in small pieces can't stretch the
  // limit.
  const auto until = std::chrono::steady_clock::now() + limit;
  char chunk[65536];
  for (;;) {
    if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    platform::SocketWait wait{socket_, true, false};
    if (left.count() <= 0 || !platform::wait_sockets({&wait, 1}, static_cast<int>(left.count())) ||
        !wait.readable) {
      // A wait may end early, and less than 1 ms left counts as 0 above; the loop goes on until
      // the time is really up.
      if (std::chrono::steady_clock::now() >= until) {
        return std::nullopt;
      }
      continue;
    }
    const long n = platform::receive_some(socket_, chunk, sizeof chunk);
    if (n <= 0) {
      return std::nullopt;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
}

std::string LineClient::ask(std::string_view line) {
  if (!send(std::string(line) + "\n")) {
    return "";
  }
  return read_line().value_or("");
}

void LineClient::close() {
  if (socket_ != platform::kNoSocket) {
    platform::close_socket(socket_);
    socket_ = platform::kNoSocket;
  }
  pending_.clear();
}

int free_loopback_port() {
  platform::ListenError error;
  // Port 0 lets the system choose; closing the socket frees the port for the caller's server.
  const platform::SocketHandle s = platform::listen_loopback(0, error);
  const int port = platform::bound_port(s);
  platform::close_socket(s);
  return port;
}

} // namespace velmora::test

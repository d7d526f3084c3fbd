#pragma once
// Stream sockets on the loopback address, as the debug server needs them:
// BSD sockets here, Windows Sockets 2 on Windows.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora::platform {

using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

enum class ListenFailure { None, Startup, Socket, Bind, Listen };

struct ListenError {
  ListenFailure stage = ListenFailure::None;
  std::string reason; // the system's words, e.g. "Address already in use"
};

// A socket listening on 127.0.0.1:`port` (0: any free port), SO_REUSEADDR
// on. On failure kNoSocket, the stage that failed and why.
SocketHandle listen_loopback(int port, ListenError& error);
// The port a listening socket is bound to.
int bound_port(SocketHandle listener);

// A client connected to 127.0.0.1:`port`, or kNoSocket.
SocketHandle connect_loopback(int port);

// The next client, or kNoSocket when none is waiting (a non-blocking
// listener), the listener was closed or failed.
SocketHandle accept_client(SocketHandle listener);
// Calls on the socket return at once instead of waiting.
bool set_nonblocking(SocketHandle socket);

inline constexpr long kWouldBlock = -2;
// Bytes received (> 0), 0 when the peer closed, kWouldBlock when a
// non-blocking socket has nothing yet, another value < 0 on an error.
long receive_some(SocketHandle socket, char* buffer, std::size_t size);
// Bytes sent, 0 when a non-blocking socket's buffer is full, < 0 on an
// error.
long send_some(SocketHandle socket, std::string_view bytes);
bool send_all(SocketHandle socket, std::string_view bytes);

struct SocketWait {
  SocketHandle socket = kNoSocket;
  bool read = false, write = false;        // what to wait for
  bool readable = false, writable = false; // what came; readable on a close or error too
};
// Waits up to `timeout_ms` for any of `sockets` to be ready. An interrupted
// wait returns true with nothing ready; false when waiting failed.
bool wait_sockets(std::span<SocketWait> sockets, int timeout_ms);
void close_socket(SocketHandle socket);

} // namespace velmora::platform

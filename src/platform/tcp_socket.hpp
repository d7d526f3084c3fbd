#pragma once
// Stream sockets on the loopback address, as the debug server needs them:
// BSD sockets here, Windows Sockets 2 on Windows.

#include <cstddef>
#include <cstdint>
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

// A socket listening on 127.0.0.1:`port` (0: any free port) with a backlog
// of one, SO_REUSEADDR on. On failure kNoSocket, the stage that failed and
// why.
SocketHandle listen_loopback(int port, ListenError& error);
// The port a listening socket is bound to.
int bound_port(SocketHandle listener);

// A client connected to 127.0.0.1:`port`, or kNoSocket.
SocketHandle connect_loopback(int port);

// The next client, or kNoSocket when the listener was closed or failed.
SocketHandle accept_client(SocketHandle listener);
// Bytes received (> 0), 0 when the peer closed, < 0 on an error.
long receive_some(SocketHandle socket, char* buffer, std::size_t size);
bool send_all(SocketHandle socket, std::string_view bytes);
// Ends both directions; a blocked receive returns.
void shut_down(SocketHandle socket);
// Makes an accept blocked on `listener` in another thread return. True
// when that closed the listener (Windows); else the owner still closes it.
bool interrupt_accept(SocketHandle listener);
void close_socket(SocketHandle socket);

} // namespace velmora::platform

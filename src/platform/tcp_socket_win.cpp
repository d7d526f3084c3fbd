/*
 * Carries the same loopback TCP interface over Windows Sockets. listen_loopback and
 * connect_loopback start the library on first use, and the other calls rely on a handle from one
 * of them, so they don't check again. Errors come from WSAGetLastError rather than errno, and
 * system_message turns them into text for ListenError. The caller ends each handle with
 * close_socket.
 */
#include "platform/tcp_socket.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace velmora::platform {

namespace {

// INVALID_SOCKET has all bits set, so kNoSocket, which is -1, converts to it.
SOCKET sock(SocketHandle s) { return static_cast<SOCKET>(s); }

// Windows Sockets stays started for the rest of the process once a server
// asked for it: 0, or the error WSAStartup returned.
int startup_error() {
  // The static initializer runs once, even with several threads calling, and its result is kept: a
  // failed start isn't retried.
  static const int code = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return code;
}

bool started() { return startup_error() == 0; }

// The system's message for a Windows Sockets error, with its number.
std::string system_message(int code) {
  char text[512] = {};
  // Inserts are ignored because no arguments are passed to fill placeholders in the system's text.
  // A failed lookup returns length 0, which leads to the generic wording below.
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, text, static_cast<DWORD>(sizeof text), nullptr);
  std::string message(text, length);
  // The messages end in a full stop and CR LF.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.' ||
                              message.back() == ' ')) {
    // Trimming lets the number follow on the same line; code 10048 without any system text would
    // read "Windows Sockets error (error 10048)".
    message.pop_back();
  }
  if (message.empty()) {
    message = "Windows Sockets error";
  }
  return message + " (error " + std::to_string(code) + ")";
}

// Records the failed stage with the last Windows Sockets error; `s` is
// closed after the error was read.
SocketHandle failed(ListenError& error, ListenFailure stage, SOCKET s) {
  error.stage = stage;
  // The error must be fetched before closesocket, which can replace the thread's last error.
  error.reason = system_message(WSAGetLastError());
  if (s != INVALID_SOCKET) {
    ::closesocket(s);
  }
  return kNoSocket;
}

} // namespace

SocketHandle listen_loopback(int port, ListenError& error) {
  if (!started()) {
    error.stage = ListenFailure::Startup;
    // WSAStartup returns its error directly, and WSAGetLastError can't be relied on when startup
    // failed, so this path doesn't go through failed().
    error.reason = system_message(startup_error());
    return kNoSocket;
  }
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return failed(error, ListenFailure::Socket, s);
  }
  const BOOL on = TRUE;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return failed(error, ListenFailure::Bind, s);
  }
  if (::listen(s, SOMAXCONN) != 0) {
    return failed(error, ListenFailure::Listen, s);
  }
  // Success wipes any stage and reason left from an earlier attempt.
  error = {};
  return static_cast<SocketHandle>(s);
}

int bound_port(SocketHandle listener) {
  sockaddr_in address{};
  int size = sizeof address;
  if (::getsockname(sock(listener), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  // The port is stored in network byte order. A result of 0 means the lookup failed, since a bound
  // socket has a real port even when 0 was requested.
  return ntohs(address.sin_port);
}

SocketHandle connect_loopback(int port) {
  // A client may be the first user of sockets in the process, so it triggers the startup too.
  if (!started()) {
    return kNoSocket;
  }
  const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    return kNoSocket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    return kNoSocket;
  }
  return static_cast<SocketHandle>(s);
}

SocketHandle accept_client(SocketHandle listener) {
  const SOCKET s = ::accept(sock(listener), nullptr, nullptr);
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

bool set_nonblocking(SocketHandle socket) {
  // Any non-zero value turns non-blocking mode on; unlike fcntl on POSIX, there are no other flags
  // to preserve.
  u_long on = 1;
  return ::ioctlsocket(sock(socket), FIONBIO, &on) == 0;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  const int n = ::recv(sock(socket), buffer, static_cast<int>(size), 0);
  // Only "would block" is translated. Other errors pass through as SOCKET_ERROR, which is -1 and
  // so stays distinct from kWouldBlock, -2.
  if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
    return kWouldBlock;
  }
  return n;
}

long send_some(SocketHandle socket, std::string_view bytes) {
  const int sent = ::send(sock(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
  // A full send buffer becomes 0, meaning try later; other failures stay negative.
  if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
    return 0;
  }
  return sent;
}

bool send_all(SocketHandle socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int sent = ::send(sock(socket), bytes.data(), static_cast<int>(bytes.size()), 0);
    // A partial send goes round again with the remainder. A full buffer on a non-blocking socket
    // ends the loop with false, even if earlier bytes were sent.
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool wait_sockets(std::span<SocketWait> sockets, int timeout_ms) {
  std::vector<WSAPOLLFD> polls(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    polls[i].fd = sock(sockets[i].socket);
    polls[i].events =
        static_cast<SHORT>((sockets[i].read ? POLLRDNORM : 0) | (sockets[i].write ? POLLWRNORM : 0));
  }
  const int ready = ::WSAPoll(polls.data(), static_cast<ULONG>(polls.size()), timeout_ms);
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    // Results count only when WSAPoll reports ready sockets; on a timeout or failure each entry's
    // flags are cleared, so none keep values from an earlier wait.
    const SHORT got = ready > 0 ? polls[i].revents : 0;
    // A close or an error shows to whoever waits, so the next call finds it.
    const bool ended = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    // An entry waiting only to write sees a hang-up as writable, and its next send then meets the
    // error.
    sockets[i].readable = (got & POLLRDNORM) != 0 || (ended && sockets[i].read);
    sockets[i].writable = (got & POLLWRNORM) != 0 || (ended && sockets[i].write);
  }
  // A timeout returns 0 and counts as success with nothing ready.
  return ready != SOCKET_ERROR;
}

// Sockets here aren't C runtime file descriptors, so they need closesocket rather than close.
void close_socket(SocketHandle socket) { ::closesocket(sock(socket)); }

} // namespace velmora::platform

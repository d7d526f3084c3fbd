/*
 * Carries loopback TCP over BSD sockets, with file descriptors widened into SocketHandle and
 * narrowed again by fd(). A server goes through listen_loopback, bound_port if it let the system
 * pick the port, and accept_client; a client starts at connect_loopback. After that both use the
 * same send, receive and wait calls, and the caller ends each handle with close_socket.
 */
#include "platform/tcp_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace velmora::platform {

namespace {

int fd(SocketHandle s) { return static_cast<int>(s); }

// Records the failed stage with errno's text; `s` is closed after errno
// was read, as close() may change it.
SocketHandle failed(ListenError& error, ListenFailure stage, int s) {
  error.stage = stage;
  error.reason = std::generic_category().message(errno);
  if (s >= 0) {
    ::close(s);
  }
  return kNoSocket;
}

} // namespace

SocketHandle listen_loopback(int port, ListenError& error) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    // s is negative here, so failed() records the error and has nothing to close.
    return failed(error, ListenFailure::Socket, s);
  }
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // Binding to the loopback address limits clients to this machine. Address and port are both
  // stored in network byte order.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return failed(error, ListenFailure::Bind, s);
  }
  if (::listen(s, SOMAXCONN) != 0) {
    return failed(error, ListenFailure::Listen, s);
  }
  // Clears what an earlier failed attempt may have left in the caller's object.
  error = {};
  return s;
}

int bound_port(SocketHandle listener) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getsockname(fd(listener), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return 0;
  }
  // With port 0 requested, this is the port the system picked at bind; a result of 0 means the
  // lookup failed.
  return ntohs(address.sin_port);
}

SocketHandle connect_loopback(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) {
    return kNoSocket;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(s);
    return kNoSocket;
  }
  return s;
}

SocketHandle accept_client(SocketHandle listener) {
  const int s = ::accept(fd(listener), nullptr, nullptr);
  return s < 0 ? kNoSocket : s;
}

bool set_nonblocking(SocketHandle socket) {
  // F_SETFL replaces the whole set of status flags, so the present ones are read first and kept.
  const int flags = ::fcntl(fd(socket), F_GETFL);
  return flags >= 0 && ::fcntl(fd(socket), F_SETFL, flags | O_NONBLOCK) == 0;
}

long receive_some(SocketHandle socket, char* buffer, std::size_t size) {
  const ssize_t n = ::recv(fd(socket), buffer, size, 0);
  // An interrupted call is reported like an empty socket, so the caller just tries again; 0 stays
  // reserved for the peer's close.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return kWouldBlock;
  }
  return static_cast<long>(n);
}

long send_some(SocketHandle socket, std::string_view bytes) {
  // MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE, which
  // would end the process by default.
  const ssize_t sent = ::send(fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
    return 0;
  }
  return static_cast<long>(sent);
}

bool send_all(SocketHandle socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send may take only part of the data, so the loop continues with the rest. On a non-blocking
    // socket a full buffer also gives false, possibly after some bytes have gone out.
    const ssize_t sent = ::send(fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool wait_sockets(std::span<SocketWait> sockets, int timeout_ms) {
  std::vector<pollfd> polls(sockets.size());
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    polls[i].fd = fd(sockets[i].socket);
    polls[i].events = static_cast<short>((sockets[i].read ? POLLIN : 0) | (sockets[i].write ? POLLOUT : 0));
  }
  const int ready = ::poll(polls.data(), polls.size(), timeout_ms);
  for (std::size_t i = 0; i < sockets.size(); ++i) {
    // After a timeout or a failed poll there are no results to use, so both flags of each entry
    // are cleared.
    const short got = ready > 0 ? polls[i].revents : 0;
    // A close or an error shows to whoever waits, so the next call finds it.
    const bool ended = (got & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    // A hang-up on an entry that waits only to read sets readable and leaves writable false.
    sockets[i].readable = (got & POLLIN) != 0 || (ended && sockets[i].read);
    sockets[i].writable = (got & POLLOUT) != 0 || (ended && sockets[i].write);
  }
  return ready >= 0 || errno == EINTR;
}

void close_socket(SocketHandle socket) { ::close(fd(socket)); }

} // namespace velmora::platform

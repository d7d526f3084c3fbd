/*
 * Runs a wait loop on the calling thread: a round rebuilds the wait list, waits up to kWaitMs,
 * then reads, answers and sends for the clients in list order before it takes new connections.
 * Wait entry 0 is the listener and entry i + 1 belongs to client i, so the client list must keep
 * its order and size until that pass is over. The loop ends when an answer sets quit, when stop()
 * sets the atomic flag or when the wait fails; after it the remaining clients and the listener are
 * closed.
 */
#include "debug/tcp_server.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "debug/request_line.hpp"

namespace velmora {

namespace {

// How often a waiting server looks whether stop() was called.
constexpr int kWaitMs = 50;
// How long the answer to quit may take to leave before the server ends.
constexpr auto kQuitFlushLimit = std::chrono::seconds(2);

std::string listen_stage_text(platform::ListenFailure stage, int port) {
  switch (stage) {
  case platform::ListenFailure::Startup:
    return "WSAStartup";
  case platform::ListenFailure::Socket:
    return "socket()";
  case platform::ListenFailure::Bind:
    return "bind 127.0.0.1:" + std::to_string(port);
  case platform::ListenFailure::Listen:
  case platform::ListenFailure::None:
    break;
  }
  return "listen";
}

void close_client(ClientConnection& client) {
  if (client.spoke_http) {
    std::fprintf(stderr,
                 "tcp_debug_server: closed a connection that spoke HTTP (a web page may have sent it)\n");
  }
  platform::close_socket(client.socket);
  // Marks the entry as closed: serve erases it after the pass, and its final loop skips it, so a
  // handle is not closed twice.
  client.socket = platform::kNoSocket;
}

// Takes every waiting connection; at the limit the client idle longest
// makes room.
void accept_clients(platform::SocketHandle listener, std::vector<ClientConnection>& clients) {
  // The listener must be non-blocking, or the accept after the last waiting connection would hold
  // up the clients already being served.
  for (platform::SocketHandle s; (s = platform::accept_client(listener)) != platform::kNoSocket;) {
    // One blocking socket could stall the single thread for everybody, so such a connection is
    // dropped.
    if (!platform::set_nonblocking(s)) {
      platform::close_socket(s);
      continue;
    }
    if (clients.size() >= kMaxClients) {
      // The list is not empty here, so `idle` can be dereferenced; on a tie min_element gives the
      // earlier entry.
      const auto idle = std::min_element(clients.begin(), clients.end(), [](const auto& a, const auto& b) {
        return a.last_active < b.last_active;
      });
      close_client(*idle);
      clients.erase(idle);
    }
    ClientConnection client;
    client.socket = s;
    clients.push_back(std::move(client));
  }
}

// Sends the answer to quit, waiting a little for a slow reader.
void flush_before_quit(ClientConnection& client) {
  const auto until = std::chrono::steady_clock::now() + kQuitFlushLimit;
  while (!client.output.empty() && std::chrono::steady_clock::now() < until) {
    // Waits for room to write and not for input, since no further request is answered after quit.
    platform::SocketWait wait{client.socket, false, true};
    if (!platform::wait_sockets({&wait, 1}, kWaitMs) || !send_to(client)) {
      return;
    }
  }
}

} // namespace

bool TcpDebugServer::serve(int port, const Responder& respond) {
  platform::ListenError error;
  const platform::SocketHandle listener = platform::listen_loopback(port, error);
  // A valid handle inside this branch means that set_nonblocking failed, so the listener has to be
  // closed and the error filled in here.
  if (listener == platform::kNoSocket || !platform::set_nonblocking(listener)) {
    if (listener != platform::kNoSocket) {
      platform::close_socket(listener);
      error = {platform::ListenFailure::Listen, "cannot make the socket non-blocking"};
    }
    std::fprintf(stderr, "tcp_debug_server: %s failed: %s\n", listen_stage_text(error.stage, port).c_str(),
                 error.reason.c_str());
    return false;
  }
  // Asked of the socket, because with port 0 the system picks the number.
  port_ = platform::bound_port(listener);
  std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", port_.load());
  std::fflush(stdout);

  std::vector<ClientConnection> clients;
  std::vector<platform::SocketWait> waits;
  bool quit = false;
  while (!quit && !stopping_) {
    waits.assign(1, {listener, true, false});
    for (const ClientConnection& c : clients) {
      // Writability is waited for only while output is queued; an idle socket is usually writable
      // and would end the wait at once.
      waits.push_back({c.socket, wants_input(c), !c.output.empty()});
    }
    if (!platform::wait_sockets(waits, kWaitMs)) {
      break;
    }
    for (std::size_t i = 0; i < clients.size() && !quit && !stopping_; ++i) {
      ClientConnection& client = clients[i];
      const platform::SocketWait& wait = waits[i + 1];
      bool healthy = !wait.readable || receive_from(client);
      if (healthy) {
        answer_lines(client, respond, quit);
        healthy = send_to(client);
      }
      // Quit goes before the health check: the client gets its answer flushed and is closed after
      // the main loop.
      if (quit) {
        flush_before_quit(client);
      } else if (!healthy || finished(client)) {
        close_client(client);
      }
    }
    // Erasing and accepting wait until the pass is over, since both shift clients against their
    // entries in `waits`.
    std::erase_if(clients, [](const ClientConnection& c) { return c.socket == platform::kNoSocket; });
    if (waits[0].readable && !quit) {
      accept_clients(listener, clients);
    }
  }
  for (ClientConnection& client : clients) {
    if (client.socket != platform::kNoSocket) {
      close_client(client);
    }
  }
  platform::close_socket(listener);
  return true;
}

std::string basic_command(std::string_view cmd, bool& quit) {
  if (cmd == "ping") {
    return R"({"ok":true,"who":"velmora_native"})";
  }
  if (cmd == "quit") {
    // The flag is set here but never cleared, so the caller has to start it at false.
    quit = true;
    return R"({"ok":true,"bye":true})";
  }
  return error_response("unknown command");
}

std::string basic_response(std::string_view line, bool& quit) {
  JsonValue request;
  std::string error;
  if (!parse_request(line, request, error)) {
    return error_response(error);
  }
  return basic_command(command_of(request).value_or(""), quit);
}

} // namespace velmora

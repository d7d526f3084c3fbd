#include "debug/tcp_server.hpp"

#include <cstdio>

#include "debug/request_line.hpp"

namespace velmora {

namespace {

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

} // namespace

bool TcpDebugServer::serve(int port, const Responder& respond) {
  platform::ListenError error;
  const platform::SocketHandle listener = platform::listen_loopback(port, error);
  if (listener == platform::kNoSocket) {
    std::fprintf(stderr, "tcp_debug_server: %s failed: %s\n", listen_stage_text(error.stage, port).c_str(),
                 error.reason.c_str());
    return false;
  }
  listener_ = listener;
  port_ = platform::bound_port(listener);
  std::printf("native: tcp_debug_server listening on 127.0.0.1:%d\n", port_.load());
  std::fflush(stdout);
  bool quit = false;
  while (!quit && !stopping_) {
    const platform::SocketHandle client = platform::accept_client(listener);
    if (client == platform::kNoSocket) {
      break; // closed by stop(), or failed
    }
    client_ = client;
    if (stopping_) {
      platform::shut_down(client); // stop() may have looked before the client was stored
    }
    serve_client(client, respond, quit);
    client_ = platform::kNoSocket;
    platform::close_socket(client);
  }
  std::lock_guard lock(stop_mutex_);
  if (!listener_closed_) {
    platform::close_socket(listener);
  }
  listener_ = platform::kNoSocket;
  return true;
}

void TcpDebugServer::serve_client(platform::SocketHandle client, const Responder& respond, bool& quit) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    const long received = platform::receive_some(client, chunk, sizeof chunk);
    if (received <= 0) {
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(received));
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string_view line(buffer.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
      }
      if (!platform::send_all(client, respond(line, quit) + "\n")) {
        return;
      }
      if (quit) {
        return;
      }
    }
    buffer.erase(0, start);
    if (buffer.size() > kMaxRequestLine) {
      platform::send_all(client, error_response("line too long") + "\n");
      return;
    }
  }
}

void TcpDebugServer::stop() {
  stopping_ = true;
  if (const platform::SocketHandle c = client_.load(); c != platform::kNoSocket) {
    platform::shut_down(c);
  }
  std::lock_guard lock(stop_mutex_);
  if (const platform::SocketHandle l = listener_.load(); l != platform::kNoSocket && !listener_closed_) {
    listener_closed_ = platform::interrupt_accept(l);
  }
}

std::string basic_command(std::string_view cmd, bool& quit) {
  if (cmd == "ping") {
    return R"({"ok":true,"who":"velmora_native"})";
  }
  if (cmd == "quit") {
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

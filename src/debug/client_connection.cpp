/*
 * Moves bytes between a client's socket and its two buffers and answers the complete lines in
 * between. receive_from fills `input`, answer_lines turns lines into queued answers, and send_to
 * drains `output`; finished tells when nothing more is owed.
 */
#include "debug/client_connection.hpp"

#include "debug/http_guard.hpp"
#include "debug/request_line.hpp"

namespace velmora {

bool wants_input(const ClientConnection& client) {
  return !client.peer_done && !client.refused && client.output.size() < kMaxQueuedAnswers;
}

void answer_lines(ClientConnection& client, const Responder& respond, bool& quit) {
  std::size_t start = 0;
  std::size_t end = 0;
  // The bound is tested before each line, so the last answer may carry the queue past it. Lines
  // left over wait in `input` for a later call.
  while (!client.refused && !quit && client.output.size() < kMaxQueuedAnswers &&
         (end = client.input.find('\n', start)) != std::string::npos) {
    std::size_t length = end - start;
    if (length > 0 && client.input[end - 1] == '\r') {
      --length;
    }
    // The view points into `input`, so answered lines are erased after the loop, not inside it.
    const std::string_view line(client.input.data() + start, length);
    start = end + 1;
    if (is_http_line(line)) {
      client.refused = true;
      client.spoke_http = true;
      break;
    }
    client.output += respond(line, quit);
    client.output += '\n';
  }
  client.input.erase(0, start);
  if (client.refused) {
    // Size alone is no reason to refuse: complete lines may be waiting behind a full answer queue.
    client.input.clear();
  } else if (client.input.size() > kMaxRequestLine && client.input.find('\n') == std::string::npos) {
    client.output += error_response("line too long") + "\n";
    client.refused = true;
    client.input.clear();
  }
}

bool finished(const ClientConnection& client) {
  if (!client.output.empty()) {
    return false;
  }
  // A line cut off by the client's end is never answered.
  return client.refused || (client.peer_done && client.input.find('\n') == std::string::npos);
}

bool receive_from(ClientConnection& client) {
  char chunk[65536];
  const long received = platform::receive_some(client.socket, chunk, sizeof chunk);
  if (received == platform::kWouldBlock) {
    return true;
  }
  if (received <= 0) {
    client.peer_done = true;
    // Zero is an orderly end of the stream, so it counts as success; a negative result is a
    // failure.
    return received == 0;
  }
  client.input.append(chunk, static_cast<std::size_t>(received));
  client.last_active = std::chrono::steady_clock::now();
  return true;
}

bool send_to(ClientConnection& client) {
  if (client.output.empty()) {
    return true;
  }
  const long sent = platform::send_some(client.socket, client.output);
  if (sent < 0) {
    return false;
  }
  if (sent > 0) {
    // A send may take part of the queue; the rest stays for the next call.
    client.output.erase(0, static_cast<std::size_t>(sent));
    client.last_active = std::chrono::steady_clock::now();
  }
  return true;
}

} // namespace velmora

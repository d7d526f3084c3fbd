#pragma once
// One client of the debug server: the bytes of its unfinished line, the
// answers it has not read yet, and whether it is done. Lines are answered
// in order; the answers queued stay bounded, since a client that does not
// read them is no longer read from until it does.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/tcp_socket.hpp"

namespace velmora {

// More than this many bytes without a line end close the client.
inline constexpr std::size_t kMaxRequestLine = 262144;
// Unread answers past this many bytes stop the answering of its lines.
inline constexpr std::size_t kMaxQueuedAnswers = 1 << 20;

// The answer to one request line (CR and LF removed); `quit` ends the
// server after the answer went out.
using Responder = std::function<std::string(std::string_view line, bool& quit)>;

struct ClientConnection {
  platform::SocketHandle socket = platform::kNoSocket;
  std::string input;       // received, not answered yet
  std::string output;      // answers not sent yet
  bool peer_done = false;  // it sent its last byte, or failed
  bool refused = false;    // no line of it is answered any more
  bool spoke_http = false; // closed for an HTTP line
  std::chrono::steady_clock::time_point last_active = std::chrono::steady_clock::now();
};

// Whether the server should read more from `client` now.
bool wants_input(const ClientConnection& client);
// Answers the complete lines received, in order, until the queued answers
// reach their bound; stops after a line that sets `quit`. An HTTP line
// refuses the connection before anything in it is acted on; a line that
// grows too long is answered with an error and refuses it.
void answer_lines(ClientConnection& client, const Responder& respond, bool& quit);
// Whether everything owed to `client` went out and it may be closed.
bool finished(const ClientConnection& client);

// Receives what is there; false when the socket failed.
bool receive_from(ClientConnection& client);
// Sends what the socket takes; false when the socket failed.
bool send_to(ClientConnection& client);

} // namespace velmora

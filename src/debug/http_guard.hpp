#pragma once
// Lines that show a connection speaks HTTP. A web page may send a request
// to 127.0.0.1 from the user's browser, and its body can hold a line that
// is a request of ours; such a connection is closed before anything in it
// is acted on. Our own clients never send these lines: a request is a
// JSON object or the word ping.

#include <string_view>

namespace velmora {

// An HTTP request line ("POST / HTTP/1.1", or a known method, a blank and
// a target), or a header line of a field that browsers send ("Host: x",
// "Origin: ...", "Sec-Fetch-Mode: cors").
bool is_http_line(std::string_view line);

} // namespace velmora

#pragma once
// F11's request to start or stop a video capture clip: raised by the host's
// input handling, taken at the next frame start by the capture. The two
// sides may run on different threads.

namespace velmora {

void request_capture_toggle();
// Takes the request: true once for each time it was raised since.
bool take_capture_toggle();

} // namespace velmora

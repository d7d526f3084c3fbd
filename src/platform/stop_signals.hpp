#pragma once
// The signals that ask a program to end (interrupt, terminate and, where
// it exists, hang-up), caught while a StopSignals lives so that a run
// without a window can end cleanly: its save written, its last lines
// printed. The handlers before it come back when it goes.

namespace velmora::platform {

class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // The number of the first stop signal caught, or 0.
  int received() const;
};

// "SIGINT", "SIGTERM", "SIGHUP", or the number for any other.
const char* stop_signal_name(int signal_number);

} // namespace velmora::platform

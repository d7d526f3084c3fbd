#include "platform/stop_signals.hpp"

#include <atomic>
#include <csignal>

namespace velmora::platform {

namespace {

// Lock-free, so the handler may set it and another thread read it.
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The first signal asks the run to end cleanly; a second one, while it has
// not, ends the process as the signal always would.
extern "C" void note_stop_signal(int signal_number) {
  int none = 0;
  if (!g_received.compare_exchange_strong(none, signal_number)) {
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
  }
}

#ifdef SIGHUP
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
#else
constexpr int kStopSignals[] = {SIGINT, SIGTERM};
#endif
constexpr int kCount = static_cast<int>(sizeof kStopSignals / sizeof kStopSignals[0]);

using Handler = void (*)(int);
Handler g_previous[kCount] = {};

} // namespace

StopSignals::StopSignals() {
  g_received = 0;
  for (int i = 0; i < kCount; ++i) {
    g_previous[i] = std::signal(kStopSignals[i], note_stop_signal);
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < kCount; ++i) {
    std::signal(kStopSignals[i], g_previous[i] == SIG_ERR ? SIG_DFL : g_previous[i]);
  }
}

int StopSignals::received() const { return g_received; }

const char* stop_signal_name(int signal_number) {
  switch (signal_number) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
#ifdef SIGHUP
  case SIGHUP:
    return "SIGHUP";
#endif
  default:
    return "a stop signal";
  }
}

} // namespace velmora::platform

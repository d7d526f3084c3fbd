/*
 * Keeps one atomic flag, so several raises before a take count as one request.
 */
#include "support/capture_request.hpp"

#include <atomic>

namespace velmora {

namespace {
std::atomic<bool> g_capture_toggle{false};
}

void request_capture_toggle() { g_capture_toggle.store(true); }

bool take_capture_toggle() { return g_capture_toggle.exchange(false); }

} // namespace velmora

/*
 * Hands one call at a time from a waiting thread to the thread that calls serve(), with a pointer
 * and a done flag under one mutex.
 */
#include "debug/guest_call_queue.hpp"

namespace velmora {

bool GuestCallQueue::run(const std::function<void()>& call, std::string& error) {
  std::unique_lock lock(mutex_);
  if (closing_) {
    error = "shutting down";
    return false;
  }
  pending_ = &call;
  done_ = false;
  const bool finished = changed_.wait_for(lock, kLimit, [this] { return done_ || closing_; });
  const bool ran = done_;
  pending_ = nullptr;
  if (ran) {
    return true;
  }
  error = finished ? "shutting down" : "window not responding";
  return false;
}

void GuestCallQueue::serve() {
  // Stays locked during the call, so run() cannot return and end the call's life while it
  // executes.
  std::lock_guard lock(mutex_);
  if (pending_ == nullptr || done_) {
    return;
  }
  (*pending_)();
  done_ = true;
  changed_.notify_all();
}

void GuestCallQueue::close() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  changed_.notify_all();
}

} // namespace velmora

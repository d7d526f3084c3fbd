#pragma once
// Reads of the running guest from the observe server's thread: each read
// is handed to the main thread, which carries it out between frames while
// the guest stands still, and the server thread waits for it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace velmora {

class GuestCallQueue {
public:
  static constexpr std::chrono::milliseconds kLimit{2000};

  // Server thread: "shutting down" once closed, "window not responding"
  // when the main thread did not take the call within the limit (the call
  // is withdrawn then).
  bool run(const std::function<void()>& call, std::string& error);

  // Main thread, between frames: carries out a waiting call.
  void serve();

  // No more calls; a waiting one is withdrawn.
  void close();

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  const std::function<void()>* pending_ = nullptr; // on the waiting thread's stack
  bool done_ = false;
};

} // namespace velmora

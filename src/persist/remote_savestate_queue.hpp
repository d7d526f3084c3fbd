#pragma once
// Savestate requests from the observe server's thread, carried out by the
// main thread in its next host-services pass: the server thread waits
// until its request is done. One request at a time.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace velmora {

class SavestateServices;

enum class RemoteSavestateKind { Save, Load };

class RemoteSavestateQueue {
public:
  // Server thread: publishes the request and waits for the main thread.
  // "another request pending" or "shutting down" when it cannot be taken.
  bool request(RemoteSavestateKind kind, const std::string& path, std::string& error);

  // Main thread, every host-services pass: carries out a pending request
  // and prints its line; `after_load` follows a successful load.
  void run_pending(SavestateServices& savestates, const std::function<void()>& after_load);

  // No more requests; a waiting one is withdrawn.
  void close();

  // Whether a request waits for the main thread.
  bool has_pending();

private:
  struct Request {
    RemoteSavestateKind kind;
    std::string path;
    std::string error;
    bool done = false;
    bool result = false;
  };

  std::mutex mutex_;
  std::condition_variable changed_;
  bool closing_ = false;
  Request* pending_ = nullptr; // lives on the requesting thread's stack
};

} // namespace velmora

/*
 * Hands one savestate request at a time from the server thread to the main thread. request()
 * publishes a pointer to its own local Request and sleeps; run_pending() does the work, fills in
 * the result and wakes it. close() wakes a sleeper too, which then withdraws.
 */
#include "persist/remote_savestate_queue.hpp"

#include <cstdio>

#include "persist/savestate_services.hpp"

namespace velmora {

bool RemoteSavestateQueue::request(RemoteSavestateKind kind, const std::string& path, std::string& error) {
  std::unique_lock lock(mutex_);
  if (closing_) {
    error = "shutting down";
    return false;
  }
  if (pending_ != nullptr) {
    error = "another request pending";
    return false;
  }
  Request request{kind, path, {}, false, false};
  pending_ = &request;
  changed_.wait(lock, [this, &request] { return request.done || closing_; });
  // A request finished before close() was noticed keeps its result. An unfinished one must clear
  // pending_, which would otherwise point into a dead stack frame.
  if (!request.done) {
    pending_ = nullptr; // withdrawn
    error = "shutting down";
    return false;
  }
  error = request.error;
  return request.result;
}

void RemoteSavestateQueue::run_pending(SavestateServices& savestates,
                                       const std::function<void()>& after_load) {
  // Held through the whole load or save, so the requester cannot withdraw midway; after_load must
  // not call this queue, as the mutex is not recursive.
  std::lock_guard lock(mutex_);
  if (pending_ == nullptr || pending_->done) {
    return;
  }
  Request& r = *pending_;
  const bool load = r.kind == RemoteSavestateKind::Load;
  r.result = load ? savestates.load_savestate(r.path, r.error)
                  : savestates.save_requested_savestate(r.path, r.error);
  if (load && r.result && after_load) {
    after_load();
  }
  std::printf("observer_savestate_%s path=\"%s\" ok=%d\n", load ? "loaded" : "saved", r.path.c_str(),
              r.result ? 1 : 0);
  std::fflush(stdout);
  r.done = true;
  pending_ = nullptr;
  changed_.notify_all();
}

bool RemoteSavestateQueue::has_pending() {
  std::lock_guard lock(mutex_);
  return pending_ != nullptr && !pending_->done;
}

void RemoteSavestateQueue::close() {
  std::lock_guard lock(mutex_);
  closing_ = true;
  changed_.notify_all();
}

} // namespace velmora

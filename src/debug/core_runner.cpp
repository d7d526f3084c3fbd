/*
 * Runs the guest on a worker thread that obeys state_, which the calling threads change under
 * mutex_ and signal through changed_. state_ is the request and parked_ the worker's answer: it
 * turns true only once loop() holds the mutex between frames, so code that reads the guest waits
 * for parked_ and not just for state_. Quit is final, since no call replaces it with another
 * state.
 */
#include "debug/core_runner.hpp"

#include <cstdio>

namespace velmora {

CoreRunner::CoreRunner(std::function<bool()> run_frame, std::function<CoreSample()> sample)
    : run_frame_(std::move(run_frame)), sample_(std::move(sample)), last_(sample_()) {
  // Started last, when the members loop() uses are set up and last_ already holds a first sample
  // for run_status().
  thread_ = std::thread([this] { loop(); });
}

CoreRunner::~CoreRunner() { quit(); }

void CoreRunner::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    parked_ = state_ == CoreRunState::Parked;
    if (parked_) {
      changed_.notify_all();
      changed_.wait_for(lock, kWait, [this] { return state_ != CoreRunState::Parked; });
    }
    if (state_ == CoreRunState::Quit) {
      return;
    }
    if (state_ == CoreRunState::Parked) {
      continue;
    }
    parked_ = false;
    // Released for the frame so that requests can change state_ meanwhile; the branches below
    // therefore look at state_ afresh.
    lock.unlock();
    const bool ok = run_frame_();
    const CoreSample sample = sample_();
    ++frames_;
    lock.lock();
    last_ = sample;
    if (state_ == CoreRunState::Step) {
      step_ok_ = ok;
      step_done_ = true;
      state_ = CoreRunState::Parked;
      changed_.notify_all();
    } else if (state_ == CoreRunState::Run && !ok) {
      state_ = CoreRunState::Parked; // the guest stopped making frames
      changed_.notify_all();
    }
  }
}

bool CoreRunner::step_frame() {
  std::unique_lock lock(mutex_);
  if (state_ == CoreRunState::Quit) {
    return false;
  }
  // Cleared first, or the wait below would end at once on an earlier step's result.
  step_done_ = false;
  state_ = CoreRunState::Step;
  changed_.notify_all();
  while (!step_done_ && state_ != CoreRunState::Quit) {
    changed_.wait_for(lock, kWait);
  }
  return step_done_ && step_ok_;
}

void CoreRunner::resume() {
  std::lock_guard lock(mutex_);
  if (state_ != CoreRunState::Quit) {
    state_ = CoreRunState::Run;
    changed_.notify_all();
  }
}

bool CoreRunner::park(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // A pending step is left alone: loop() parks by itself after that one frame.
  if (state_ == CoreRunState::Run) {
    state_ = CoreRunState::Parked;
    changed_.notify_all();
  }
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!parked_ && std::chrono::steady_clock::now() < until) {
    changed_.wait_for(lock, kWait);
  }
  return parked_;
}

bool CoreRunner::with_parked(const std::function<void()>& read, std::string& error) {
  bool was_running;
  {
    std::lock_guard lock(mutex_);
    was_running = state_ == CoreRunState::Run;
  }
  if (!park()) {
    if (was_running) {
      resume(); // a read leaves the run state as it found it
    }
    error = kCoreNotParked;
    return false;
  }
  // mutex_ is free here, so read may itself call state() or run_status().
  read();
  if (was_running) {
    resume();
  }
  return true;
}

void CoreRunner::quit() {
  {
    // Scoped so that the mutex is free before join(); loop() needs it to see Quit and return.
    std::lock_guard lock(mutex_);
    state_ = CoreRunState::Quit;
    changed_.notify_all();
  }
  if (thread_.joinable()) {
    thread_.join();
  }
}

CoreRunState CoreRunner::state() {
  std::lock_guard lock(mutex_);
  return state_;
}

std::string CoreRunner::run_status() {
  std::lock_guard lock(mutex_);
  // A parked core waits for this mutex before it runs again: the guest can
  // be read directly. Otherwise the sample of its last frame stands.
  const CoreSample s = parked_ && state_ == CoreRunState::Parked ? sample_() : last_;
  // Indexed by the enum value, so the order follows CoreRunState: Step is 2 and gives "stepping".
  static constexpr const char* kNames[] = {"paused", "running", "stepping", "quit"};
  char text[256];
  std::snprintf(
      text, sizeof text,
      "{\"ok\":true,\"run\":\"%s\",\"parked\":%s,\"pc\":\"0x%08X\",\"cpsr\":\"0x%08X\",\"frame\":%llu,"
      "\"vblank_starts\":%llu}",
      kNames[static_cast<int>(state_)], parked_ ? "true" : "false", s.pc, s.cpsr,
      static_cast<unsigned long long>(s.frame), static_cast<unsigned long long>(s.vblank_starts));
  return text;
}

} // namespace velmora

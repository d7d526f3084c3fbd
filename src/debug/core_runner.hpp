#pragma once
// The core thread of the debug mode: the guest runs frame by frame on a
// worker thread while the server thread decides, through one mutex and one
// condition variable, whether it runs, steps one frame or stands parked.
// Waits are at most 4 ms; a park request gives up after its time limit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace velmora {

enum class CoreRunState { Parked = 0, Run = 1, Step = 2, Quit = 3 };

// What the run status shows of the guest.
struct CoreSample {
  std::uint32_t pc = 0, cpsr = 0;
  std::uint64_t frame = 0, vblank_starts = 0;
};

class CoreRunner {
public:
  static constexpr std::chrono::milliseconds kWait{4};
  static constexpr std::chrono::milliseconds kParkLimit{2000};

  // `run_frame` runs one guest frame on the core thread and says whether
  // the guest can go on; `sample` reads the guest for the run status. The
  // thread starts parked.
  CoreRunner(std::function<bool()> run_frame, std::function<CoreSample()> sample);
  ~CoreRunner();
  CoreRunner(const CoreRunner&) = delete;
  CoreRunner& operator=(const CoreRunner&) = delete;

  // Server thread: one frame on the core thread, then parked again.
  bool step_frame();
  void resume();
  // Asks a running core to park and waits up to `limit` for it; whether it
  // is parked.
  bool park(std::chrono::milliseconds limit = kParkLimit);
  // Runs `read` with the core parked, then lets a core that was running go
  // on. False with the error text when the core did not park.
  bool with_parked(const std::function<void()>& read, std::string& error);
  // Ends the core thread; the runner cannot run again.
  void quit();

  // {"ok":true,"run":...,"parked":...,"pc":...,"cpsr":...,"frame":...,"vblank_starts":...}
  std::string run_status();
  CoreRunState state();
  // Frames the core thread has completed.
  std::uint64_t frames() const { return frames_; }

private:
  void loop();

  std::function<bool()> run_frame_;
  std::function<CoreSample()> sample_;
  std::mutex mutex_;
  std::condition_variable changed_;
  CoreRunState state_ = CoreRunState::Parked;
  bool parked_ = false;
  bool step_done_ = false;
  bool step_ok_ = false;
  CoreSample last_; // taken by the core thread after each frame
  std::atomic<std::uint64_t> frames_{0};
  std::thread thread_;
};

inline constexpr const char* kCoreNotParked = "core not parked (running/wedged) \xE2\x80\x94 pause first";

} // namespace velmora

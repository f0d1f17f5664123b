/*
 * Beats from a thread whose timed wait on a condition variable lets destruction cut a period
 * short.
 */
#include "job/heartbeat.h"

#include <utility>

namespace qm {

HeartbeatTicker::HeartbeatTicker(std::chrono::milliseconds period, std::function<void()> beat)
    : thread_([this, period, beat = std::move(beat)] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period, [this] { return stopping_; })) {
          // Unlocked so that the destructor can set stopping_ during a beat.
          lock.unlock();
          beat();
          lock.lock();
        }
      }) {}

HeartbeatTicker::~HeartbeatTicker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace qm

// A beat on a thread of its own: calls `beat` every `period` from construction until the
// ticker is destroyed. Destruction stops and joins the thread; no beat starts after it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qm {

class HeartbeatTicker {
 public:
  HeartbeatTicker(std::chrono::milliseconds period, std::function<void()> beat);
  ~HeartbeatTicker();
  HeartbeatTicker(const HeartbeatTicker&) = delete;
  HeartbeatTicker& operator=(const HeartbeatTicker&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: started once the rest is built, joined before it goes
};

}  // namespace qm

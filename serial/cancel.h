// The two things every waiting loop of the core shares with the operator's side: the cancel
// request it looks at, and the event pump it calls so that the operator's window stays alive
// (and a Cancel click is seen) while the loop waits on the line or a file.
#pragma once

#include <atomic>
#include <functional>

namespace qm {

// A job's cancel request. Starts clear; once requested it stays requested for the rest of the
// job. Lock-free, so that a signal handler may request it.
class CancelToken {
 public:
  void Request() noexcept { requested_.store(true); }
  bool Requested() const noexcept { return requested_.load(); }

 private:
  std::atomic<bool> requested_{false};
  static_assert(std::atomic<bool>::is_always_lock_free);
};

// Processes pending window events and returns. An empty pump does nothing.
using EventPump = std::function<void()>;

inline void Pump(const EventPump& pump) {
  if (pump) pump();
}

}  // namespace qm

// The one thing every waiting loop of the core shares with the operator's side: the cancel
// request it looks at before each step on the line.
#pragma once

#include <atomic>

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

}  // namespace qm

#include "station/claim_queue.h"

namespace qm::station {

std::uint64_t ClaimQueue::Take() {
  std::lock_guard lock(mutex_);
  return next_++;
}

bool ClaimQueue::Await(std::uint64_t ticket, const std::function<bool()>& stop) {
  std::unique_lock lock(mutex_);
  turns_.wait(lock, [&] { return serving_ == ticket || stop(); });
  return serving_ == ticket;
}

void ClaimQueue::Leave(std::uint64_t ticket) {
  {
    std::lock_guard lock(mutex_);
    if (serving_ != ticket) {
      left_.insert(ticket);
      return;
    }
    ++serving_;
    while (left_.erase(serving_) > 0) ++serving_;
  }
  turns_.notify_all();
}

void ClaimQueue::Wake() {
  {
    std::lock_guard lock(mutex_);  // a start between its look and its wait sees the change
  }
  turns_.notify_all();
}

}  // namespace qm::station

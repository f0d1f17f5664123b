// The order in which the station's starts of MAC slots claim their MACs: the order of their
// Start calls. Each start takes a ticket and claims when the queue serves it; a start that
// leaves before its turn (its slots all cancelled, the station going) gives its turn up, and
// the queue passes over it when the turn comes. Safe to use from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace qm::station {

class ClaimQueue {
 public:
  // The next start's ticket.
  std::uint64_t Take();
  // Waits until `ticket` is served, or until `stop` says to look again (called under the
  // queue's lock, after every Wake and every turn passed on). True when `ticket` is served.
  bool Await(std::uint64_t ticket, const std::function<bool()>& stop);
  // Done with `ticket`: its turn (had or still to come) goes to the next start waiting.
  void Leave(std::uint64_t ticket);
  // Something `stop` looks at has changed (a slot cancelled, the station going): the waiting
  // starts look again.
  void Wake();

 private:
  std::mutex mutex_;
  std::condition_variable turns_;
  std::uint64_t next_ = 0;
  std::uint64_t serving_ = 0;
  std::set<std::uint64_t> left_;  // tickets given up before their turn
};

}  // namespace qm::station

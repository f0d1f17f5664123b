// Read completion arithmetic, shared by every Port implementation.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

#include "serial/port.h"

namespace qm {

// Times are durations since any fixed epoch of a monotonic clock (real or fake).
class ReadTimer {
 public:
  using Time = std::chrono::nanoseconds;

  // A read of at most n bytes that begins at start.
  ReadTimer(Time start, std::size_t n, const ReadTimeouts& timeouts);

  // Records that bytes arrived at the given time.
  void OnBytes(Time when) { last_byte_ = when; }

  // The time at which the read returns if nothing more arrives: the total deadline
  // (start + n x multiplier + constant), or the interval after the last byte if earlier.
  Time Deadline() const;

 private:
  Time total_deadline_;
  std::chrono::nanoseconds interval_;
  std::optional<Time> last_byte_;
};

}  // namespace qm

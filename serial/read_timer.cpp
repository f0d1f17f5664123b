/*
 * Computes a read's deadline from its total allowance and the gap since the last byte.
 */
#include "serial/read_timer.h"

#include <algorithm>

namespace qm {

ReadTimer::ReadTimer(Time start, std::size_t n, const ReadTimeouts& timeouts)
    : total_deadline_(start + timeouts.multiplier * static_cast<long long>(n) + timeouts.constant),
      interval_(timeouts.interval) {}

ReadTimer::Time ReadTimer::Deadline() const {
  // The interval does not run until a first byte has come.
  if (!last_byte_) return total_deadline_;
  return std::min(total_deadline_, *last_byte_ + interval_);
}

}  // namespace qm

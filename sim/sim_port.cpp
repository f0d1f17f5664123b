/*
 * Carries bytes between a caller and a Device without real waiting, on a shared clock that the
 * calls themselves move on. Write advances it byte by byte as it feeds the device; Read takes
 * timed bytes from the device's output queue and jumps to each arrival, or to the timer's deadline
 * when the buffer stays short. Closing power-cycles the device once, and later reads and writes no
 * longer reach it.
 */
#include "sim/sim_port.h"

#include <algorithm>

#include "serial/read_timer.h"
#include "sim/paced_line.h"

namespace qm::sim {

SimPort::SimPort(Device& device, FakeClock& clock, Time byte_time)
    : device_(device), clock_(clock), byte_time_(byte_time) {
  device_.HostOpened(clock_.now);
}

void SimPort::Configure(int bit_rate, const ReadTimeouts& timeouts) {
  configured_bit_rates.push_back(bit_rate);
  timeouts_ = timeouts;
  rate_failure_ = {};
  // A refused rate leaves bit_rate_ and the device as they were, though the new timeouts already
  // apply.
  if (fastest_rate > 0 && bit_rate > fastest_rate) {
    rate_failure_ = {PortErrorKind::RateRefused, 0};
    rate_failure_.asked_rate = bit_rate;
    rate_failure_.read_rate = bit_rate_;
    return;
  }
  bit_rate_ = bit_rate;
  device_.SetHostBitRate(bit_rate);
}

std::size_t SimPort::Read(std::span<std::uint8_t> buffer) {
  if (!open_ || device_.hung_up()) return 0;  // a vanished line answers at once, with nothing
  const Time start = clock_.now;
  ReadTimer timer(start, buffer.size(), timeouts_);
  std::size_t got = 0;
  auto& queue = device_.output();
  device_.Talk(clock_.now);  // a device that talks unprompted (the chatter fault)
  while (got < buffer.size() && !queue.empty()) {
    // A byte queued for 5 ms counts as arriving at 8 ms when the read starts at 8, so the clock is
    // not set back.
    Time arrives = std::max(queue.front().at, start);
    if (arrives > timer.Deadline()) break;
    buffer[got++] = queue.front().value;
    queue.pop_front();
    timer.OnBytes(arrives);
    clock_.now = arrives;
    device_.Talk(clock_.now);
  }
  if (got < buffer.size()) clock_.now = std::max(clock_.now, timer.Deadline());
  read_returned_at.push_back(clock_.now);
  return got;
}

void SimPort::Write(std::span<const std::uint8_t> bytes) {
  writes.emplace_back(bytes.begin(), bytes.end());
  written_at.push_back(clock_.now);
  if (!open_ || device_.hung_up()) return;
  for (std::uint8_t b : bytes) {
    // The clock moves first, so the device gets each byte at the time its transfer ends.
    clock_.now += ByteTimeAt(byte_time_, bit_rate_);
    device_.Receive(b, clock_.now);
  }
}

void SimPort::Close() {
  if (!open_) return;
  open_ = false;
  ++closes;
  device_.PowerCycle(clock_.now);
}

}  // namespace qm::sim

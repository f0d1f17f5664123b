// A Port wired straight to a virtual Device, on a fake clock: protocol runs of a 40-second
// erase or 31 unanswered synchronisation bytes take milliseconds, with exact timing.
#pragma once

#include <vector>

#include "serial/port.h"
#include "sim/device.h"

namespace qm::sim {

struct FakeClock {
  Time now{0};
};

class SimPort : public Port {
 public:
  // byte_time: how long one byte takes on the line from the host (0: no time).
  SimPort(Device& device, FakeClock& clock, Time byte_time = Time{0});
  ~SimPort() override { SimPort::Close(); }  // as a real port: going means closing

  void SetDtrRts() override { ++dtr_rts_raised; }
  void Configure(int bit_rate, const ReadTimeouts& timeouts) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t> bytes) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  std::chrono::nanoseconds Now() const override { return clock_.now; }

  // What the host did, for tests.
  std::vector<std::vector<std::uint8_t>> writes;  // each Write call
  int dtr_rts_raised = 0;
  int configured_bit_rate = 0;
  int closes = 0;
  std::vector<Time> read_returned_at;  // clock time when each read returned

 private:
  Device& device_;
  FakeClock& clock_;
  Time byte_time_;
  ReadTimeouts timeouts_;
  bool open_ = true;
};

}  // namespace qm::sim

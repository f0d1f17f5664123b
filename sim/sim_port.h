// A Port wired straight to a virtual Device, on a fake clock: protocol runs of a 40-second
// erase or 31 unanswered synchronisation bytes take milliseconds, with exact timing.
#pragma once

#include <vector>

#include "boot/boot_protocol.h"
#include "serial/port.h"
#include "sim/device.h"

namespace qm::sim {

struct FakeClock {
  Time now{0};
};

class SimPort : public Port {
 public:
  // byte_time: how long one byte takes on the line from the host at 9,600 bit/s (0: no time).
  SimPort(Device& device, FakeClock& clock, Time byte_time = Time{0});
  ~SimPort() override { SimPort::Close(); }  // as a real port: going means closing

  void SetDtrRts() override { ++dtr_rts_raised; }
  // Sets the device's idea of the host's rate too: as a real line, the device hears the host
  // only when both run at the same rate.
  void Configure(int bit_rate, const ReadTimeouts& timeouts) override;
  std::size_t Read(std::span<std::uint8_t> buffer) override;
  void Write(std::span<const std::uint8_t> bytes) override;
  void Close() override;
  // Gone once the device hung up the line, as a pulled adapter shows on a real port.
  PortError Failure() const override {
    return device_.hung_up() ? PortError(PortErrorKind::Gone) : PortError();
  }
  // RateRefused after a Configure above fastest_rate; the line then stays at its rate.
  PortError RateFailure() const override { return rate_failure_; }
  bool IsOpen() const override { return open_; }
  std::chrono::nanoseconds Now() const override { return clock_.now; }
  void Pause(std::chrono::nanoseconds duration) override { clock_.now += duration; }

  // What the host did, for tests.
  std::vector<std::vector<std::uint8_t>> writes;  // each Write call
  std::vector<Time> written_at;                   // clock time when each Write call began
  int dtr_rts_raised = 0;
  std::vector<int> configured_bit_rates;  // each Configure call
  int fastest_rate = 0;  // a port (adapter) that takes no rate above this; 0: every rate
  int closes = 0;
  std::vector<Time> read_returned_at;  // clock time when each read returned

 private:
  Device& device_;
  FakeClock& clock_;
  Time byte_time_;
  ReadTimeouts timeouts_;
  int bit_rate_ = wire::kBitRate;
  PortError rate_failure_;
  bool open_ = true;
};

}  // namespace qm::sim

// The virtual device in process, on a fake clock, behind the port name "SIM": its opener goes
// into a job's context or a window, in place of the platform's.
#pragma once

#include <memory>

#include "serial/port.h"
#include "sim/device.h"
#include "sim/sim_port.h"

namespace qm::test {

class InProcessDevice {
 public:
  // A device with the fault option ("name" or "name=value"), erasing at once.
  explicit InProcessDevice(const char* fault = nullptr);

  // A fresh device, as after a power cycle by the operator, with another fault option.
  void Reset(const char* fault = nullptr);

  // Opens "SIM" on the device; every other name is absent.
  PortOpener Opener();

  sim::Device& device() { return *device_; }

  sim::FakeClock clock;
  int opens = 0;     // ports opened on the device
  int attempts = 0;  // names asked for, any name

 private:
  std::unique_ptr<sim::Device> device_;
};

}  // namespace qm::test

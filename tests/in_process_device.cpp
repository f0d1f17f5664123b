/*
 * Keeps one simulated device and hands out an opener that builds ports on it; the opener captures
 * this object and looks the device up at each call, so it follows a Reset.
 */
#include "tests/in_process_device.h"

#include <gtest/gtest.h>

namespace qm::test {

InProcessDevice::InProcessDevice(const char* fault) {
  Reset(fault);
}

void InProcessDevice::Reset(const char* fault) {
  sim::Faults faults;
  faults.erase_ms = 0;
  if (fault) {
    EXPECT_TRUE(sim::ParseFault(fault, faults)) << fault;
  }
  device_ = std::make_unique<sim::Device>(faults);
}

PortOpener InProcessDevice::Opener() {
  return [this](const std::string& name) -> PortPtr {
    ++attempts;
    if (name != "SIM") return nullptr;
    ++opens;
    return std::make_unique<sim::SimPort>(*device_, clock);
  };
}

}  // namespace qm::test

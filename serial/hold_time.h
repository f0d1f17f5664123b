// How long the hardware behind a terminal may hold a received byte: what a short drain must
// outlast to see every byte that was already on its way. Linux (sysfs).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

namespace qm {

// The hold time of the terminal device `device`, from the sysfs tree under `sys`:
// - a pseudo-terminal: 0 (the other side's bytes are there as it writes them);
// - a USB serial adapter with a latency timer (device/latency_timer, in ms): that timer;
// - any other device below a USB bus: kUnknownHoldTime;
// - a serial line of the machine's own (below no USB bus): 0;
// - a device sysfs does not know: kUnknownHoldTime.
std::chrono::milliseconds LineHoldTime(dev_t device, const std::string& sys);

}  // namespace qm

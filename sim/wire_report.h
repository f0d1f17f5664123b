// The wire report of one host session: the bytes on the line at each rate and the device's
// declared time, and from them the least time any host can take for the session.
//
// Text, one item a line, "name value..." separated by single spaces, in this order:
//
//   rx RATE BYTES       bytes received from the host at RATE bit/s (one line per rate)
//   tx RATE BYTES       bytes sent to the host at RATE bit/s (one line per rate)
//   replies N MS        replies with bytes, each MS ms after its command was complete
//   erase MS            the erase's declared time (0 when the session did not erase)
//   records N MS        records programmed, each taking MS ms
//   wire_s S            sum of BYTES x 10 / RATE over the rx and tx lines
//   device_s S          replies x MS + erase + records x MS, in seconds
//   bound_s S           wire_s + device_s
//
// Milliseconds with three decimals, seconds with six.
#pragma once

#include <ostream>

#include "sim/device.h"

namespace qm::sim {

// Least time for the session: every byte at its rate (10 bits a byte) plus the device's time.
double WireSeconds(const WireCounts& counts);
double DeviceSeconds(const WireCounts& counts, const DeviceTiming& timing);

// Writes the report as above.
void WriteWireReport(std::ostream& out, const WireCounts& counts, const DeviceTiming& timing);

}  // namespace qm::sim

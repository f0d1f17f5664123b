// The serial ports present right now.
#pragma once

#include <string>
#include <vector>

namespace qm {

// Every serial port of the machine and every port announced by a running virtual device,
// keeping only those that ProbePort opens at this moment; sorted by plain string comparison.
std::vector<std::string> ListPorts();

}  // namespace qm

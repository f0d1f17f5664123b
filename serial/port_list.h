// The serial ports present right now.
#pragma once

#include <string>
#include <vector>

#include "serial/port.h"

namespace qm {

// Every serial port of the machine and every port announced by a running virtual device,
// keeping only those that ProbePort opens with the opener at this moment; sorted by plain
// string comparison.
std::vector<std::string> ListPorts(const PortOpener& opener);

}  // namespace qm

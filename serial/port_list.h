// The serial ports present right now.
#pragma once

#include <string>
#include <vector>

#include "serial/port.h"
#include "serial/system_roots.h"

namespace qm {

// Every serial port of the machine and every port announced by a running virtual device,
// whether it can be opened or not; sorted by plain string comparison. Nothing is opened.
std::vector<std::string> PresentPorts(const SystemRoots& roots = {});

// The present ports that ProbePort opens with the opener at this moment; sorted by plain
// string comparison.
std::vector<std::string> ListPorts(const PortOpener& opener);

}  // namespace qm

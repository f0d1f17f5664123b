// The platform's way of opening a port; one implementation file per platform.
#pragma once

#include <string>

#include "serial/port.h"

namespace qm {

// Opens the named terminal for reading and writing, exclusively, without blocking and without
// touching its settings or modem lines. Returns an empty handle when the name is not an
// existing terminal device or is held by another program.
PortPtr OpenPlatformPort(const std::string& name);

}  // namespace qm

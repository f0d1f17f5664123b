// The platform's way of opening a port; one implementation file per platform.
#pragma once

#include <string>

#include "serial/port.h"

namespace qm {

// Opens the named terminal for reading and writing, exclusively, without blocking and without
// touching its settings or modem lines. Returns the port, or why it did not open: NotFound,
// NotATerminal (a file, another device, someone's own terminal), PermissionDenied, Busy (held
// by another program; its PID and name where they can be seen), Other with the system's code.
OpenedPort OpenPlatformPort(const std::string& name);

}  // namespace qm

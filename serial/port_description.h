// What a serial port is: the adapter behind it, as the platform describes it. One
// implementation file per platform fills it; the text forms are shared.
#pragma once

#include <string>

#include "serial/system_roots.h"

namespace qm {

// Every field may be empty when the platform does not know it.
struct PortDescription {
  std::string name;         // the port's name as given
  std::string stable_name;  // a name that survives re-plugging: /dev/serial/by-id/...
  // The physical port the adapter is plugged into: /dev/serial/by-path/..., the same for any
  // adapter in that USB port (identical adapters too).
  std::string physical_name;
  std::string vendor;         // the maker, as the adapter or the ID database names it
  std::string model;          // the product
  std::string vid;            // USB vendor ID, four lower-case hex digits
  std::string pid;            // USB product ID, four lower-case hex digits
  std::string serial;         // the adapter's serial number
  std::string driver;         // the kernel driver bound to the port
  std::string friendly_name;  // Windows: the name the device manager shows
  bool is_virtual = false;    // a running qm5786sim
};

// Describes the named port (a symbolic link is followed). Looks at the system only: never
// opens the port. The roots are used on Linux.
PortDescription DescribePort(const std::string& name, const SystemRoots& roots = {});

// One line for people, e.g. "FTDI FT232R USB UART [0403:6001] serial A10K3XYZ, driver
// ftdi_sio", "qm5786sim (virtual)"; empty when nothing is known.
std::string DescriptionText(const PortDescription& port);

// "vvvv:pppp", or empty when either ID is unknown.
std::string UsbId(const PortDescription& port);

}  // namespace qm

/*
 * Narrows the present ports to those that open now, keeping their sorted order.
 */
#include "serial/port_list.h"

#include "serial/port_setup.h"

namespace qm {

std::vector<std::string> ListPorts(const PortOpener& opener) {
  std::vector<std::string> ports;
  for (const auto& name : PresentPorts())
    if (ProbePort(name, opener)) ports.push_back(name);
  return ports;
}

}  // namespace qm

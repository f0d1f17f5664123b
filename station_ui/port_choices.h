// The ports a slot may be given, as the settings dialog lists them.
#pragma once

#include <string>
#include <vector>

#include "serial/system_roots.h"

namespace qm::station_ui {

struct PortChoice {
  std::string name;         // what the slot stores
  std::string description;  // DescriptionText of the port; empty when nothing is known
  std::string port;         // the port's own name, the same for each of its names
};

// The present ports (PresentPorts): first the names of the physical USB ports they are plugged
// into (/dev/serial/by-path/...) of those that have one, then their adapters' stable names
// (/dev/serial/by-id/...), then every port's own name; each group sorted, no name twice. Opens
// no port.
std::vector<PortChoice> PortChoices(const SystemRoots& roots = {});

// Each present port once, by the first of its names in `choices` and in their order: what
// "assign the present ports in order" gives the slots, slot 1 the first.
std::vector<std::string> PresentInOrder(const std::vector<PortChoice>& choices);

}  // namespace qm::station_ui

// The ports a slot may be given, as the settings dialog lists them.
#pragma once

#include <string>
#include <vector>

#include "serial/system_roots.h"

namespace qm::station_ui {

struct PortChoice {
  std::string name;         // what the slot stores
  std::string description;  // DescriptionText of the port; empty when nothing is known
};

// The present ports (PresentPorts): first the stable names (/dev/serial/by-id/...) of those that
// have one, then every port's own name; each group sorted, no name twice. Opens no port.
std::vector<PortChoice> PortChoices(const SystemRoots& roots = {});

}  // namespace qm::station_ui

#include <cstdio>

#include "cli/commands.h"
#include "serial/platform_port.h"
#include "serial/port_list.h"

namespace qm::cli {

int PortsCommand() {
  for (const auto& port : ListPorts(OpenPlatformPort)) std::printf("%s\n", port.c_str());
  return 0;
}

}  // namespace qm::cli

#include <algorithm>
#include <filesystem>

#include "serial/port_list.h"
#include "serial/virtual_ports.h"

namespace qm {

std::vector<std::string> PresentPorts(const SystemRoots& roots) {
  std::vector<std::string> candidates;
  std::error_code ec;
  // A tty with a device behind it is a real line (ttyS*, ttyUSB*, ttyACM*, ...); virtual
  // consoles and the like have none.
  for (const auto& entry : std::filesystem::directory_iterator(roots.sys + "/class/tty", ec)) {
    std::error_code dev_ec;
    if (std::filesystem::exists(entry.path() / "device", dev_ec))
      candidates.push_back(roots.dev + "/" + entry.path().filename().string());
  }
  for (auto& port : AnnouncedPorts()) candidates.push_back(std::move(port));

  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  return candidates;
}

}  // namespace qm

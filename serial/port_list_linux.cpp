#include <algorithm>
#include <filesystem>

#include "serial/port_list.h"
#include "serial/port_setup.h"
#include "serial/virtual_ports.h"

namespace qm {

std::vector<std::string> ListPorts(const PortOpener& opener) {
  std::vector<std::string> candidates;
  std::error_code ec;
  // A tty with a device behind it is a real line (ttyS*, ttyUSB*, ttyACM*, ...); virtual
  // consoles and the like have none.
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
    std::error_code dev_ec;
    if (std::filesystem::exists(entry.path() / "device", dev_ec))
      candidates.push_back("/dev/" + entry.path().filename().string());
  }
  for (auto& port : AnnouncedPorts()) candidates.push_back(std::move(port));

  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::vector<std::string> ports;
  for (const auto& name : candidates)
    if (ProbePort(name, opener)) ports.push_back(name);
  return ports;
}

}  // namespace qm

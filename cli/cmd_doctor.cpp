/*
 * Runs the checks for the port named, or for every port present when none is, then those for the
 * machine, printing each result as it goes. A failed check stops nothing; it only turns the exit
 * status to 1.
 */
#include <cstdio>

#include "cli/commands.h"
#include "doctor/doctor.h"
#include "serial/port_list.h"

namespace qm::cli {

int DoctorCommand(const DoctorArgs& args) {
  const DoctorSetting setting;
  const std::vector<std::string> ports =
      args.port.empty() ? PresentPorts(setting.roots) : std::vector<std::string>{args.port};
  bool all_passed = true;
  auto print = [&all_passed](const std::vector<Check>& checks) {
    for (const auto& check : checks) {
      std::fputs(DoctorLines(check).c_str(), stdout);
      all_passed = all_passed && check.passed;
    }
  };
  for (const auto& port : ports) print(CheckPort(port, setting));
  print(CheckMachine(setting));
  return all_passed ? 0 : 1;
}

}  // namespace qm::cli

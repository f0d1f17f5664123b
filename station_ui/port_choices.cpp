#include "station_ui/port_choices.h"

#include <algorithm>
#include <set>

#include "serial/port_description.h"
#include "serial/port_list.h"

namespace qm::station_ui {

std::vector<PortChoice> PortChoices(const SystemRoots& roots) {
  std::vector<PortChoice> physical;
  std::vector<PortChoice> stable;
  std::vector<PortChoice> own;
  for (const auto& name : PresentPorts(roots)) {
    const PortDescription port = DescribePort(name, roots);
    const std::string description = DescriptionText(port);
    if (!port.physical_name.empty() && port.physical_name != name)
      physical.push_back({port.physical_name, description, name});
    if (!port.stable_name.empty() && port.stable_name != name)
      stable.push_back({port.stable_name, description, name});
    own.push_back({name, description, name});
  }
  const auto by_name = [](const PortChoice& a, const PortChoice& b) { return a.name < b.name; };
  std::vector<PortChoice> choices;
  std::set<std::string> seen;
  for (auto* group : {&physical, &stable, &own}) {
    std::sort(group->begin(), group->end(), by_name);
    for (auto& choice : *group)
      if (seen.insert(choice.name).second) choices.push_back(std::move(choice));
  }
  return choices;
}

std::vector<std::string> PresentInOrder(const std::vector<PortChoice>& choices) {
  std::vector<std::string> names;
  std::set<std::string> ports;
  for (const PortChoice& choice : choices)
    if (ports.insert(choice.port.empty() ? choice.name : choice.port).second)
      names.push_back(choice.name);
  return names;
}

}  // namespace qm::station_ui
